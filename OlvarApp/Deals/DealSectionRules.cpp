/*
 * Holds the section's decisions as plain functions without widgets or stored state. One group
 * chooses what to show and how to word it. The other takes a copy of the deliverables, changes it
 * and returns the whole new list, or nothing when there is nothing to save.
 */
#include "OlvarApp/Deals/DealSectionRules.h"

#include <algorithm>

namespace DealSectionRules {

// The order of the checks matters: an unavailable store hides even a deal it holds, and a deal is
// shown to those who cannot edit. The add entry waits until the store has loaded, so it does not
// flash up before a deal arrives.
Display display(const Visibility &v)
{
    if (v.hasStore && v.isUnavailable)
        return Display::Nothing;
    if (v.hasStore && v.hasDeal)
        return Display::Deal;
    if (v.canEdit && v.hasStore && v.isLoaded)
        return Display::AddEntry;
    return Display::Nothing;
}

std::optional<DeadlineText> nextDeadline(const QList<DealDeadline> &deadlines, const QString &today)
{
    const std::optional<DealDeadline> next = DealRules::next(deadlines, today);
    if (!next)
        return std::nullopt;
    return DeadlineText{next->label + QStringLiteral(": ") + DealRules::relativeDate(next->date, today), next->overdue};
}

QString removalMessage(bool canSeeMoney)
{
    return canSeeMoney ? QStringLiteral("The brand, contact, deliverables, dates and the fee are removed from this card.")
                       : QStringLiteral("The brand, contact, deliverables and dates are removed from this card.");
}

bool showsInvoiceButton(bool canEditMoney, const std::optional<CardDealPayment> &payment)
{
    // A missing payment counts as unpaid, so an editor is offered the invoice.
    return canEditMoney && !(payment && payment->paymentStatus == DealPaymentStatus::Paid);
}

namespace {

// The shared search for the edits below. The change receives the list as well as the position,
// because erasing needs both; it works on a copy, so the caller's list stays as it was.
template<typename Change>
std::optional<QList<DealDeliverable>> changed(QList<DealDeliverable> list, const QUuid &id, Change change)
{
    const auto found = std::find_if(list.begin(), list.end(), [&](const DealDeliverable &d) { return d.id == id; });
    if (found == list.end())
        return std::nullopt;
    change(list, found);
    return list;
}

} // namespace

std::optional<QList<DealDeliverable>> toggled(QList<DealDeliverable> list, const QUuid &id)
{
    return changed(std::move(list), id, [](QList<DealDeliverable> &, auto it) { it->done = !it->done; });
}

std::optional<QList<DealDeliverable>> withDueDay(QList<DealDeliverable> list, const QUuid &id,
                                                 const std::optional<QString> &day)
{
    return changed(std::move(list), id, [&](QList<DealDeliverable> &, auto it) { it->dueOn = day; });
}

std::optional<QList<DealDeliverable>> without(QList<DealDeliverable> list, const QUuid &id)
{
    return changed(std::move(list), id, [](QList<DealDeliverable> &all, auto it) { all.erase(it); });
}

std::optional<QList<DealDeliverable>> appended(QList<DealDeliverable> list, const QString &typed)
{
    const QString title = DealRules::tidyLine(typed);
    // Text that tidies to nothing adds no deliverable.
    if (title.isEmpty())
        return std::nullopt;
    list.append(DealDeliverable(title, std::nullopt, false, {}));
    return list;
}

} // namespace DealSectionRules
