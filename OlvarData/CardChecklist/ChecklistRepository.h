#pragma once

#include "OlvarCore/Model/ChecklistItem.h"
#include "OlvarCore/Model/ChecklistTemplate.h"
#include "OlvarData/PendingOps/RowWrite.h"

#include <QCoroTask>
#include <QList>
#include <QPointer>
#include <QString>

#include <exception>
#include <optional>

class BackendClient;

// The rows of a card's checklist and of the checklist templates, and the two procedures over
// them. Errors are the backend client's, unchanged; a template write that reaches no row is
// refused like a missing right (code "42501").
class ChecklistRepository
{
public:
    // A row to insert; the caller chooses the id so that its own optimistic item, the stored row
    // and the realtime echo all share it.
    struct NewItem
    {
        QString id;
        QString title;
        bool isDone = false;
        qint64 position = 0;
    };

    explicit ChecklistRepository(QPointer<BackendClient> client)
        : m_client(std::move(client))
    { }

    QCoro::Task<QList<ChecklistItem>> listItems(QString cardID) const;
    QCoro::Task<QList<ChecklistItem>> insertItems(QString cardID, QList<NewItem> items) const;
    // Only the given fields are sent; with none, nothing is sent and nothing comes back.
    QCoro::Task<std::optional<ChecklistItem>> updateItem(QString id, std::optional<QString> title,
                                                         std::optional<bool> isDone,
                                                         std::optional<qint64> position) const;
    // The ids of the rows that went.
    QCoro::Task<QList<QString>> deleteItems(QString cardID, QList<QString> ids) const;
    // An item's update and delete told as data, for a change that may have to wait on disk.
    static RowWrite itemUpdateWrite(std::optional<QString> title, std::optional<bool> isDone);
    static RowWrite itemRemovalWrite();
    // Only the rows that were not yet in the asked state change and come back.
    QCoro::Task<QList<ChecklistItem>> setAllDone(QString cardID, bool done) const;
    QCoro::Task<QList<ChecklistItem>> reorderItems(QString cardID, QList<QString> itemIDs) const;

    // A workspace's templates, or the user's personal ones; by name, at most 200.
    QCoro::Task<QList<ChecklistTemplate>> listTemplates(QString userID, std::optional<QString> organizationID) const;
    // The card's checklist after the template's new lines were added.
    QCoro::Task<QList<ChecklistItem>> applyTemplate(QString cardID, QString templateID) const;
    QCoro::Task<ChecklistTemplate> createTemplate(QString id, QString userID, std::optional<QString> organizationID,
                                                  QString name, QList<ChecklistTemplateItem> items) const;
    QCoro::Task<ChecklistTemplate> updateTemplate(QString id, std::optional<QString> name,
                                                  std::optional<QList<ChecklistTemplateItem>> items) const;
    QCoro::Task<void> deleteTemplate(QString id) const;

    // The sentence a user sees for a failed checklist call.
    static QString errorMessage(const std::exception &error, const QString &fallback);
    static QString errorMessage(std::exception_ptr error, const QString &fallback);

private:
    QPointer<BackendClient> m_client;
};
