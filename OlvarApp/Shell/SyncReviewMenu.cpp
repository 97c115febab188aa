/*
 * Fills the menu in which the user decides about changes the backend refused. The changes come
 * from two places, the queue of pending operations and the refused edits, and both are put into
 * words by a describe function and added by the same helper. The entries hold an id or a key
 * rather than the change itself, so a choice acts on what the queue or the edits hold at that
 * moment.
 */
#include "OlvarApp/Shell/SyncReviewMenu.h"

#include "OlvarData/PendingOps/PendingOps.h"
#include "OlvarData/PendingOps/RefusedEdits.h"
#include "OlvarUI/Components/OAlert.h"
#include "OlvarUI/Presentation/MenuText.h"

#include <QAction>
#include <QHash>
#include <QMenu>
#include <QPointer>

#include <algorithm>
#include <functional>

namespace SyncReviewMenu {

// Uses the first record the operation holds; one that holds none of the three gets the general
// words.
QString describe(const PendingOp &op)
{
    if (const PlannerTodo *todo = op.todoRecord())
        return QStringLiteral(u"Task “%1”").arg(todo->title);
    if (const PlannerIdea *idea = op.ideaRecord())
        return QStringLiteral(u"Idea “%1”").arg(idea->title);
    if (const PlannerCard *card = op.cardRecord())
        return QStringLiteral(u"Card “%1”").arg(card->title);
    return QStringLiteral("A change");
}

namespace {

// The fields a change sets, in the words the screens use for them.
QString fieldsOf(const QJsonObject &columns)
{
    static const QHash<QString, QString> words{
        {QStringLiteral("body"), QStringLiteral("text")},
        {QStringLiteral("is_done"), QStringLiteral("tick")},
        {QStringLiteral("is_pinned"), QStringLiteral("pin")},
        {QStringLiteral("is_favorited"), QStringLiteral("star")},
        {QStringLiteral("is_read"), QStringLiteral("read")},
        {QStringLiteral("is_archived"), QStringLiteral("archive")},
        {QStringLiteral("tag_ids"), QStringLiteral("tags")},
        {QStringLiteral("saved_tag_ids"), QStringLiteral("tags")},
        {QStringLiteral("status"), QStringLiteral("stage")},
        {QStringLiteral("completed_at"), QStringLiteral("done")},
        {QStringLiteral("planned_for_date"), QStringLiteral("day")},
        {QStringLiteral("fee_amount"), QStringLiteral("fee")},
    };
    // The keys a row is found by are not something the user changed.
    static const QStringList keys{QStringLiteral("id"), QStringLiteral("card_id")};
    // Columns without a word of their own are shown by name with spaces for underscores, so
    // "due_date" reads "due date". Two columns can share a word: "tag_ids" and "saved_tag_ids"
    // together give "tags" once.
    QStringList fields;
    for (auto column = columns.begin(); column != columns.end(); ++column) {
        if (keys.contains(column.key()))
            continue;
        QString word = words.value(column.key());
        if (word.isEmpty()) {
            word = column.key();
            word.replace(QLatin1Char('_'), QLatin1Char(' '));
        }
        if (!fields.contains(word))
            fields.append(word);
    }
    return fields.join(QStringLiteral(", "));
}

} // namespace

// Names the kind of row by its table, then its title, then what was done to it. A write to
// "planner_card_deals" found by "card_id", with the subject "Spring video" and the columns
// "card_id" and "fee_amount", reads: Change to sponsorship “Spring video” (fee).
QString describe(const RowWrite &write)
{
    static const QHash<QString, QString> kinds{
        {QStringLiteral("planner_cards"), QStringLiteral("card")},
        {QStringLiteral("planner_todos"), QStringLiteral("task")},
        {QStringLiteral("planner_ideas"), QStringLiteral("idea")},
        {QStringLiteral("planner_notes"), QStringLiteral("note")},
        {QStringLiteral("planner_tags"), QStringLiteral("tag")},
        {QStringLiteral("planner_card_checklist_items"), QStringLiteral("checklist item")},
        {QStringLiteral("planner_card_deals"), QStringLiteral("sponsorship")},
        {QStringLiteral("planner_card_deal_payments"), QStringLiteral("sponsorship payment")},
        {QStringLiteral("planner_board_chat"), QStringLiteral("message")},
    };
    const QString kind = kinds.value(write.table());
    if (kind.isEmpty())
        return QStringLiteral("A change");
    // The row as the change names it, else as the user knew it when making the change.
    QString title = write.columns() ? write.columns()->value(QStringLiteral("title")).toString() : QString();
    if (title.isEmpty())
        title = write.subject();
    // Both values go in with one call, so a title that contains "%2" is not taken for a
    // placeholder.
    const QString row = title.isEmpty() ? QStringLiteral("a %1").arg(kind) : QStringLiteral(u"%1 “%2”").arg(kind, title);
    // Tested before the rest: a write without columns ends here, which is why the columns can be
    // read below without another test.
    const bool removal = !write.columns() || write.columns()->contains(QStringLiteral("deleted_at"));
    if (removal)
        return QStringLiteral("Removal of %1").arg(row);
    // A row made here under an id of its own.
    if (write.keyColumn() == QLatin1StringView("id"))
        return QStringLiteral("New %1").arg(row);
    const QString fields = fieldsOf(*write.columns());
    return fields.isEmpty() ? QStringLiteral("Change to %1").arg(row)
                            : QStringLiteral("Change to %1 (%2)").arg(row, fields);
}

namespace {

// One refused change: its name, the backend's reason, and the two ways on.
void addRefusedToReviewMenu(QMenu *menu, const QPointer<QWidget> &over, const QString &name, const QString &reason,
                            std::function<bool()> retry, std::function<void()> discard)
{
    menu->addSection(MenuText::asTyped(name));
    // A section's title does not widen the menu by itself: a long name would be cut off.
    const int titleWidth = menu->fontMetrics().horizontalAdvance(name) + 3 * menu->fontMetrics().height();
    // The widest title so far decides. A name of 200 pixels in a font 16 high asks for 248, and a
    // shorter one after it leaves that in place.
    menu->setMinimumWidth(std::max(menu->minimumWidth(), titleWidth));
    QAction *told = menu->addAction(MenuText::asTyped(reason));
    told->setEnabled(false);
    // The queue is set going only when retry reports success; otherwise there is nothing new to
    // send.
    menu->addAction(QStringLiteral("Send Again"), menu, [retry] {
        if (retry())
            PendingOps::shared().drain();
    });
    // The name and the guarded window pointer are copied, because the dialog outlasts the
    // reference arguments. The discarding itself waits for the user's answer to the dialog.
    menu->addAction(QStringLiteral(u"Discard…"), menu, [name, over, discard] {
        OAlert::confirm(
            over, QStringLiteral("Discard this change?"),
            QStringLiteral(u"%1 was never saved to Olvar. Discarding it removes it from this device.").arg(name),
            QStringLiteral("Discard"), OAlert::Role::Destructive, discard);
    });
}

} // namespace

void fill(QMenu *menu, QWidget *window)
{
    menu->clear();
    // Undoes the width left by the previous filling, since the entries only ever raise it.
    menu->setMinimumWidth(0);
    const QPointer<QWidget> over(window);
    for (const RefusedOp &refused : PendingOps::shared().refused()) {
        // Copied out for the two callbacks, which run long after this loop and its reference have
        // ended.
        const QString id = refused.op.id();
        addRefusedToReviewMenu(
            menu, over, describe(refused.op), refused.reason, [id] { return PendingOps::shared().retryRefused(id); },
            [id] { PendingOps::shared().discardRefused(id); });
    }
    for (const RefusedEdit &refused : RefusedEdits::waiting()) {
        const QString key = refused.change.key;
        addRefusedToReviewMenu(
            menu, over, describe(refused.change.write), refused.reason, [key] { return RefusedEdits::retry(key); },
            [key] { RefusedEdits::discard(key); });
    }
}

} // namespace SyncReviewMenu
