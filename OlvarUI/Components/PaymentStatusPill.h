#pragma once

#include "OlvarCore/Model/DealCurrency.h"
#include "OlvarUI/Components/OChip.h"

// A payment state as a paper capsule with a coloured dot and its words.
class PaymentStatusPill : public OChip
{
    Q_OBJECT

public:
    explicit PaymentStatusPill(DealPaymentStatus status, QWidget *parent = nullptr);

    void setStatus(DealPaymentStatus status);
    static QString text(DealPaymentStatus status);
    static ODynamicColor color(DealPaymentStatus status);
};
