/*
 * Maps loose texts to a currency or a payment status, and both back to display texts. No input
 * fails: whatever is not recognised takes the default of its enum. The two readers differ in
 * strictness, as only the currency one trims and ignores case.
 */
#include "OlvarCore/Model/DealCurrency.h"

#include "OlvarCore/Text/UnicodeText.h"

DealCurrency dealCurrencyFromLoose(const std::optional<QString> &text)
{
    if (!text)
        return DealCurrency::Inr;
    // For example, " usd " becomes "USD" and gives Usd, while "US$" gives Inr.
    return UnicodeText::trimmedSpacesAndTabs(*text).toUpper() == QLatin1StringView("USD") ? DealCurrency::Usd
                                                                                          : DealCurrency::Inr;
}

QString symbol(DealCurrency currency)
{
    return currency == DealCurrency::Usd ? QStringLiteral("$") : QStringLiteral(u"₹");
}

QString label(DealCurrency currency)
{
    return currency == DealCurrency::Usd ? QStringLiteral("USD ($)") : QStringLiteral(u"INR (₹)");
}

DealPaymentStatus dealPaymentStatusFromLoose(const std::optional<QString> &text)
{
    // An empty optional equals no text, so it ends at NotInvoiced, as "Paid" with a capital does.
    if (text == QLatin1StringView("invoiced"))
        return DealPaymentStatus::Invoiced;
    if (text == QLatin1StringView("paid"))
        return DealPaymentStatus::Paid;
    return DealPaymentStatus::NotInvoiced;
}

QString label(DealPaymentStatus status)
{
    switch (status) {
    case DealPaymentStatus::Invoiced:
        return QStringLiteral("Invoiced");
    case DealPaymentStatus::Paid:
        return QStringLiteral("Paid");
    case DealPaymentStatus::NotInvoiced:
        break;
    }
    return QStringLiteral("Not invoiced");
}
