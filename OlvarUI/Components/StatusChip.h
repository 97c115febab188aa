#pragma once

#include "OlvarCore/Model/CardStatus.h"
#include "OlvarUI/Components/OChip.h"

// A pipeline status: its dot colour and label on paper.
class StatusChip : public OChip
{
    Q_OBJECT

public:
    explicit StatusChip(const CardStatus &status, QWidget *parent = nullptr);
    static Look lookFor(const CardStatus &status);
};
