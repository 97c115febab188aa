/*
 * Turns calls of the store into PostgREST requests on the item and template tables and decodes the
 * returned rows into model values. It keeps no list of its own; the requests go through the shared
 * client. Failures are not caught on the way: they reach the caller as exceptions, and
 * errorMessage makes the sentence for the user from them. A write that matches no row is not an
 * error to PostgREST, so the answers are checked for rows: an item update then yields nullopt,
 * while a template update or delete throws.
 */
#include "OlvarData/CardChecklist/ChecklistRepository.h"
#include "OlvarData/Rows/PlannerTables.h"

#include "OlvarData/Backend/RestRows.h"

#include "OlvarData/CardChecklist/BackendJSON.h"

#include "OlvarCore/Rules/ChecklistRules.h"
#include "Platform/BackendClient/BackendClient.h"
#include "Platform/BackendClient/BackendError.h"

#include <QJsonArray>
#include <QJsonObject>

using namespace PlannerTables;

namespace {

const QString templatesTable = QStringLiteral("planner_checklist_templates");

// A field that is not given is left out, so its column keeps its value. With isDone true and the
// rest absent, the patch is {"is_done": true}. An explicit false is still written, since the test
// is whether the optional holds a value.
QJsonObject itemPatch(const std::optional<QString> &title, std::optional<bool> isDone, std::optional<qint64> position)
{
    QJsonObject patch;
    if (title)
        patch.insert(QStringLiteral("title"), *title);
    if (isDone)
        patch.insert(QStringLiteral("is_done"), *isDone);
    if (position)
        patch.insert(QStringLiteral("position"), *position);
    return patch;
}

} // namespace

QCoro::Task<QList<ChecklistItem>> ChecklistRepository::listItems(QString cardID) const
{
    PostgrestQuery query(itemsTable, m_client);
    query.select()
        .eq(QStringLiteral("card_id"), cardID)
        .order(QStringLiteral("position"), SortDirection::Ascending, NullsOrder::Last)
        .order(QStringLiteral("created_at"), SortDirection::Ascending, NullsOrder::Last);
    const RestResponse response = co_await query.execute();
    // Sorted again by the app's own rule, which the answers of reorderItems and applyTemplate pass
    // through too, so lists from all three follow one order.
    co_return ChecklistRules::sorted(Json::decodeValue<QList<ChecklistItem>>(response.json()));
}

// The caller supplies ids and positions. The stored rows are returned without the sorting that
// listItems does, so they are to be merged into a list, not shown as one.
QCoro::Task<QList<ChecklistItem>> ChecklistRepository::insertItems(QString cardID, QList<NewItem> items) const
{
    if (items.isEmpty())
        co_return QList<ChecklistItem>();
    QJsonArray rows;
    for (const NewItem &item : items)
        rows.append(QJsonObject{{QStringLiteral("id"), item.id},
                                {QStringLiteral("card_id"), cardID},
                                {QStringLiteral("title"), item.title},
                                {QStringLiteral("is_done"), item.isDone},
                                {QStringLiteral("position"), item.position}});
    // Under ids made here: lines sent again after their answer was lost are stored once.
    const RestRows::OwnRows stored = co_await RestRows::insertOwn(m_client, itemsTable, rows);
    co_return Json::decodeValue<QList<ChecklistItem>>(stored.rows);
}

// Gives nullopt both when no field was given, in which case nothing is sent, and when no row has
// the id.
QCoro::Task<std::optional<ChecklistItem>> ChecklistRepository::updateItem(QString id, std::optional<QString> title,
                                                                          std::optional<bool> isDone,
                                                                          std::optional<qint64> position) const
{
    const QJsonObject patch = itemPatch(title, isDone, position);
    if (patch.isEmpty())
        co_return std::nullopt;
    PostgrestQuery query(itemsTable, m_client);
    // Asking for the representation makes the backend answer with the changed row. Without it the
    // body would be empty, and an update that matched nothing would look like one that worked.
    query.update(patch).eq(QStringLiteral("id"), id).returning(Returning::Representation).select();
    const RestResponse response = co_await query.execute();
    const QList<ChecklistItem> rows = Json::decodeValue<QList<ChecklistItem>>(response.json());
    if (rows.isEmpty())
        co_return std::nullopt;
    co_return rows.first();
}

// Sends nothing: it describes the write as data that can be kept and made later. It uses the same
// patch as updateItem, without a position, so a write that waits touches the same columns as a
// direct one.
RowWrite ChecklistRepository::itemUpdateWrite(std::optional<QString> title, std::optional<bool> isDone)
{
    return RowWrite::update(itemsTable, itemPatch(title, isDone, std::nullopt));
}

// The counterpart for a removal. It names just the table, so which row is meant has to be told
// elsewhere.
RowWrite ChecklistRepository::itemRemovalWrite()
{
    return RowWrite::removal(itemsTable);
}

// The answer holds the ids that were really deleted, which can be fewer than were asked for: of a,
// b and c with b already gone, it is a and c. The card filter leaves a line of another card alone
// even if its id is in the list.
QCoro::Task<QList<QString>> ChecklistRepository::deleteItems(QString cardID, QList<QString> ids) const
{
    if (ids.isEmpty())
        co_return QList<QString>();
    QList<FilterValue> values;
    for (const QString &id : ids)
        values.append(id);
    PostgrestQuery query(itemsTable, m_client);
    query.remove()
        .eq(QStringLiteral("card_id"), cardID)
        .in(QStringLiteral("id"), values)
        .returning(Returning::Representation)
        .select(QStringLiteral("id"));
    const RestResponse response = co_await query.execute();
    QList<QString> deleted;
    for (const QJsonValue &row : response.json().toArray())
        deleted.append(Json::decodeValue<QString>(row.toObject().value(QLatin1StringView("id"))));
    co_return deleted;
}

QCoro::Task<QList<ChecklistItem>> ChecklistRepository::setAllDone(QString cardID, bool done) const
{
    PostgrestQuery query(itemsTable, m_client);
    // Touches only lines whose state differs, and returns just those. On a card with 5 lines of
    // which 2 are ticked, setting all done changes and returns 3, so the answer must not replace
    // the whole list.
    query.update(QJsonObject{{QStringLiteral("is_done"), done}})
        .eq(QStringLiteral("card_id"), cardID)
        .eq(QStringLiteral("is_done"), !done)
        .returning(Returning::Representation)
        .select();
    const RestResponse response = co_await query.execute();
    co_return Json::decodeValue<QList<ChecklistItem>>(response.json());
}

// The sequence of the ids in the array is the new order; no positions are sent. One call to a
// database function covers the whole list, instead of an update for each line.
QCoro::Task<QList<ChecklistItem>> ChecklistRepository::reorderItems(QString cardID, QList<QString> itemIDs) const
{
    const QJsonObject params{{QStringLiteral("p_card_id"), cardID},
                             {QStringLiteral("p_item_ids"), QJsonArray::fromStringList(itemIDs)}};
    const RestResponse response
        = co_await PostgrestQuery::rpc(QStringLiteral("planner_reorder_checklist_items"), params, m_client).execute();
    co_return ChecklistRules::sorted(Json::decodeValue<QList<ChecklistItem>>(response.json()));
}

QCoro::Task<QList<ChecklistTemplate>> ChecklistRepository::listTemplates(QString userID,
                                                                         std::optional<QString> organizationID) const
{
    PostgrestQuery query(templatesTable, m_client);
    query.select();
    // Templates of an organization carry the user_id of their creator as well, so filtering by
    // user alone would mix them into the personal ones; hence the test for a null organization. It
    // uses IS because in SQL nothing equals null.
    if (organizationID)
        query.eq(QStringLiteral("organization_id"), *organizationID);
    else
        query.is(QStringLiteral("organization_id"), IsValue::Null).eq(QStringLiteral("user_id"), userID);
    // At most the first 200 by name are read. A name beyond these is unknown to the store's own
    // check, and a clash with it shows up when the insert is refused.
    query.order(QStringLiteral("name"), SortDirection::Ascending, NullsOrder::Last).limit(200);
    const RestResponse response = co_await query.execute();
    co_return Json::decodeValue<QList<ChecklistTemplate>>(response.json());
}

// The database function does the merging, so the client sends two ids and no lines. The store puts
// the returned rows in place of its item list.
QCoro::Task<QList<ChecklistItem>> ChecklistRepository::applyTemplate(QString cardID, QString templateID) const
{
    const QJsonObject params{{QStringLiteral("p_card_id"), cardID}, {QStringLiteral("p_template_id"), templateID}};
    const RestResponse response
        = co_await PostgrestQuery::rpc(QStringLiteral("planner_apply_checklist_template"), params, m_client).execute();
    co_return ChecklistRules::sorted(Json::decodeValue<QList<ChecklistItem>>(response.json()));
}

QCoro::Task<ChecklistTemplate> ChecklistRepository::createTemplate(QString id, QString userID,
                                                                   std::optional<QString> organizationID, QString name,
                                                                   QList<ChecklistTemplateItem> items) const
{
    // The organization is written as an explicit null for a personal template, which is what
    // listTemplates looks for when there is no organization.
    const QJsonObject row{{QStringLiteral("id"), id},
                          {QStringLiteral("user_id"), userID},
                          {QStringLiteral("organization_id"),
                           organizationID ? QJsonValue(*organizationID) : QJsonValue(QJsonValue::Null)},
                          {QStringLiteral("name"), name},
                          {QStringLiteral("items"), BackendJSON::templateItems(items)}};
    // A name taken by another template is still refused (23505 on the name, not on this id).
    co_return co_await RestRows::insertOne<ChecklistTemplate>(m_client, templatesTable, row);
}

// A part left as nullopt is not sent and stays as stored; lines that are given replace the stored
// ones as a whole.
QCoro::Task<ChecklistTemplate>
ChecklistRepository::updateTemplate(QString id, std::optional<QString> name,
                                    std::optional<QList<ChecklistTemplateItem>> items) const
{
    QJsonObject patch;
    if (name)
        patch.insert(QStringLiteral("name"), *name);
    if (items)
        patch.insert(QStringLiteral("items"), BackendJSON::templateItems(*items));
    PostgrestQuery query(templatesTable, m_client);
    query.update(patch).eq(QStringLiteral("id"), id).returning(Returning::Representation).select();
    const RestResponse response = co_await query.execute();
    const QList<ChecklistTemplate> rows = Json::decodeValue<QList<ChecklistTemplate>>(response.json());
    // The backend reports success with an empty array when no row matched or its policies hid the
    // row. That is raised here as an error with 42501, PostgreSQL's code for insufficient
    // privilege, so the store does not take it for a saved change.
    if (rows.isEmpty())
        throw BackendError::http(0, QStringLiteral("42501"), QStringLiteral("template not updated"));
    co_return rows.first();
}

QCoro::Task<void> ChecklistRepository::deleteTemplate(QString id) const
{
    PostgrestQuery query(templatesTable, m_client);
    query.remove().eq(QStringLiteral("id"), id).returning(Returning::Representation).select(QStringLiteral("id"));
    const RestResponse response = co_await query.execute();
    // An empty answer means that nothing was deleted, and it is raised in the same way as in
    // updateTemplate. A template someone else has already deleted therefore ends here too.
    if (response.json().toArray().isEmpty())
        throw BackendError::http(0, QStringLiteral("42501"), QStringLiteral("template not deleted"));
}

// An answer from the backend is judged by its code, hint and message. A transport failure gets the
// fixed offline sentence, whatever the fallback. Everything else, such as a decoding error, goes
// to the rules with its text alone.
QString ChecklistRepository::errorMessage(const std::exception &error, const QString &fallback)
{
    if (const auto *backend = dynamic_cast<const BackendError *>(&error)) {
        if (backend->kind() == BackendError::Kind::Http)
            return ChecklistRules::errorMessage(present(backend->code()), present(backend->hint()), backend->message(),
                                                fallback);
        if (backend->kind() == BackendError::Kind::Transport)
            return QStringLiteral("You seem to be offline. Check your connection and try again.");
    }
    return ChecklistRules::errorMessage(std::nullopt, std::nullopt, QString::fromUtf8(error.what()), fallback);
}

// For callers that kept the exception to handle it outside the catch block. The pointer must hold
// an exception, since rethrowing a null one is undefined. Rethrowing is how its type is found, and
// one not derived from std::exception has no text to read, so it gets the fallback.
QString ChecklistRepository::errorMessage(std::exception_ptr error, const QString &fallback)
{
    try {
        std::rethrow_exception(error);
    } catch (const std::exception &e) {
        return errorMessage(e, fallback);
    } catch (...) {
        return fallback;
    }
}
