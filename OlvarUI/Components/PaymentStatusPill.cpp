/*
 * Turns a payment state into words and a dot colour and hands both to the chip as one look.
 */
#include "OlvarUI/Components/PaymentStatusPill.h"

PaymentStatusPill::PaymentStatusPill(DealPaymentStatus status, QWidget *parent)
    : OChip(parent)
{
    setStatus(status);
}

QString PaymentStatusPill::text(DealPaymentStatus status)
{
    switch (status) {
    case DealPaymentStatus::NotInvoiced:
        return QStringLiteral("Not invoiced");
    case DealPaymentStatus::Invoiced:
        return QStringLiteral("Invoiced");
    case DealPaymentStatus::Paid:
        // Leaving the switch here gives every path a return value; a value outside the enumerators
        // would also read as paid.
        break;
    }
    return QStringLiteral("Paid");
}

ODynamicColor PaymentStatusPill::color(DealPaymentStatus status)
{
    switch (status) {
    case DealPaymentStatus::NotInvoiced:
        return OColors::paymentNotInvoiced;
    case DealPaymentStatus::Invoiced:
        return OColors::priorityMedium;
    case DealPaymentStatus::Paid:
        break;
    }
    return OColors::checklistDone;
}

void PaymentStatusPill::setStatus(DealPaymentStatus status)
{
    // Built afresh on each call, so the new look replaces whatever look the chip had, not just its
    // dot and text.
    Look look;
    look.dot = OColorRef(color(status));
    look.text = text(status);
    look.foreground = OColors::inkSecondary;
    look.fill = OColors::paper;
    setLook(look);
}
