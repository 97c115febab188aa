#pragma once

#include "OlvarCore/Model/CardDeal.h"
#include "OlvarCore/Model/CardDealPayment.h"
#include "OlvarData/CardDeals/CardDealsRepository.h"
#include "OlvarData/CardDraft/CardFeatureAccess.h"

#include <QAbstractButton>
#include <QPointer>
#include <QUrl>
#include <QWidget>

#include <functional>
#include <optional>

class CardDealStore;
class ChecklistCapsuleButton;
class FeeField;
class OptionalDayField;
class PaymentStatusPill;
class QHBoxLayout;
class QMenu;

// The payment status pill as a button that opens the status menu.
class PaymentStatusButton : public QAbstractButton
{
    Q_OBJECT

public:
    explicit PaymentStatusButton(DealPaymentStatus status, QWidget *parent = nullptr);
    void setStatus(DealPaymentStatus status);
    PaymentStatusPill *pill() const { return m_pill; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    PaymentStatusPill *m_pill;
};

// The money of a sponsorship for those who may see it: fee and currency, payment status and due
// day, and "Create invoice", which opens the web invoice filled in from the deal. Every change is
// one payment patch to the card's deal store.
class DealMoneyBlock : public QWidget
{
    Q_OBJECT

public:
    struct Inputs
    {
        std::function<CardDealStore *()> store;
        std::function<QString()> cardTitle;
        std::function<QUrl()> invoiceBase;
    };

    explicit DealMoneyBlock(Inputs inputs, QWidget *parent = nullptr);

    // Draws the deal and payment with the rights given.
    void showDeal(const CardDeal &deal, const std::optional<CardDealPayment> &payment, const CardFeatureAccess &access);

    FeeField *feeField() const { return m_fee; }
    ChecklistCapsuleButton *currencyButton() const { return m_currency; }
    PaymentStatusButton *statusButton() const { return m_statusButton; }
    PaymentStatusPill *statusPill() const;
    OptionalDayField *dueField() const { return m_due; }
    ChecklistCapsuleButton *invoiceButton() const { return m_invoice; }

    QMenu *currencyMenu(QWidget *parent);
    QMenu *statusMenu(QWidget *parent);
    // The invoice page for the deal and payment as drawn; nothing when it cannot be built.
    std::optional<QUrl> invoiceURL() const;
    void openInvoice();

private:
    void build(bool canEditMoney);
    void send(const CardDealsRepository::PaymentPatch &patch);

    Inputs m_inputs;
    std::optional<bool> m_builtEditable;
    CardDeal m_deal;
    std::optional<CardDealPayment> m_payment;
    QWidget *m_body = nullptr;
    FeeField *m_fee = nullptr;
    ChecklistCapsuleButton *m_currency = nullptr;
    PaymentStatusButton *m_statusButton = nullptr;
    PaymentStatusPill *m_pill = nullptr;
    OptionalDayField *m_due = nullptr;
    ChecklistCapsuleButton *m_invoice = nullptr;
};
