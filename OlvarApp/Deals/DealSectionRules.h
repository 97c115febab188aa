#pragma once

#include "OlvarCore/Model/CardDealPayment.h"
#include "OlvarCore/Model/DealDeliverable.h"
#include "OlvarCore/Rules/DealRules.h"

#include <QList>
#include <QString>
#include <QUuid>

#include <optional>

// What the sponsorship section decides before it draws, and the deliverable edits it saves.
namespace DealSectionRules {

enum class Display { Nothing, Deal, AddEntry };

struct Visibility
{
    bool hasStore = false; // the inspector holds this card's store
    bool isLoaded = false;
    bool isUnavailable = false;
    bool hasDeal = false;
    bool canEdit = false;
};
Display display(const Visibility &visibility);

struct DeadlineText
{
    QString text; // "Goes live: Tomorrow"
    bool overdue = false;
};
// The header's next deadline against today's key; nothing without a dated one.
std::optional<DeadlineText> nextDeadline(const QList<DealDeadline> &deadlines, const QString &today);

QString removalMessage(bool canSeeMoney);
bool showsInvoiceButton(bool canEditMoney, const std::optional<CardDealPayment> &payment);

// Each edit applies to the deliverables as the store holds them now and finds its deliverable by
// id, so that an edit that arrived since the rows were drawn is kept and a tick never lands on
// another deliverable. Nothing when the id is not in the list (the list was read again since).
std::optional<QList<DealDeliverable>> toggled(QList<DealDeliverable> list, const QUuid &id);
std::optional<QList<DealDeliverable>> withDueDay(QList<DealDeliverable> list, const QUuid &id,
                                                 const std::optional<QString> &day);
std::optional<QList<DealDeliverable>> without(QList<DealDeliverable> list, const QUuid &id);
// Nothing when the tidied title is empty.
std::optional<QList<DealDeliverable>> appended(QList<DealDeliverable> list, const QString &typed);

} // namespace DealSectionRules
