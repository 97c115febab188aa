#pragma once

#include "OlvarApp/Checklist/ChecklistTemplateDraft.h"
#include "OlvarApp/Checklist/ChecklistTypedConfirmation.h"
#include "OlvarUI/Components/OAlert.h"

#include <QCoroTask>
#include <QPointer>
#include <QUuid>
#include <QWidget>

#include <functional>
#include <optional>

class CardChecklistStore;
class QAbstractButton;
class GrowingTextEdit;
class OButton;
class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

// One checklist template, new or stored: its name and items edited in place, saved, deleted,
// or added to the card the manager was opened from. Edits stay here until "Save" succeeds.
class ChecklistTemplateEditor : public QWidget
{
    Q_OBJECT

public:
    // `onCreated` is given for a new template and called in place of `dismiss` when it closes.
    ChecklistTemplateEditor(CardChecklistStore *store, ChecklistPermissions permissions,
                            std::optional<ChecklistTemplate> stored, QString cardTitle,
                            std::function<void()> onCreated, std::function<void()> dismiss,
                            QWidget *parent = nullptr);

    const ChecklistTemplateDraft &draft() const { return m_draft; }
    bool hasChanges() const { return m_draft.hasChanges(); }
    QString title() const;
    std::optional<QString> addedNote() const { return m_addedNote; }

    QLineEdit *nameField() const { return m_nameField; }
    QLabel *itemsHeader() const { return m_itemsHeader; }
    QList<GrowingTextEdit *> rowFields() const;
    GrowingTextEdit *addField() const { return m_addField; }
    QLabel *footer() const { return m_footer; }
    QAbstractButton *cancelButton() const { return m_cancel; }
    OButton *saveButton() const { return m_save; }
    OButton *addToCardButton() const { return m_addToCard; }
    QAbstractButton *deleteButton() const { return m_delete; }
    OAlert *discardConfirmation() const { return m_discard; }
    ChecklistTypedConfirmation *deleteConfirmation() const { return m_deleteConfirmation; }

    void cancel();
    QCoro::Task<void> save();
    QCoro::Task<void> addToCard();
    void confirmDelete();

signals:
    void hasChangesChanged(bool changes);

private:
    void rebuildRows();
    // Where the row named by a dragged text stands, when it may be dropped on `target`; else -1.
    qsizetype draggedRow(const QString &dragged, const QUuid &target) const;
    void orderFocusChain();
    void refresh();
    void addFromField();
    void close();
    QCoro::Task<void> deleteTemplate();

    QPointer<CardChecklistStore> m_store;
    ChecklistTemplateDraft m_draft;
    QString m_cardTitle;
    std::function<void()> m_onCreated;
    std::function<void()> m_dismiss;
    std::optional<QString> m_addedNote;
    bool m_lastHasChanges = false;

    QLabel *m_heading;
    QAbstractButton *m_cancel;
    OButton *m_save;
    QLineEdit *m_nameField = nullptr;
    QLabel *m_itemsHeader;
    QWidget *m_rowsHolder;
    QVBoxLayout *m_rowsLayout;
    GrowingTextEdit *m_addField = nullptr;
    QLabel *m_footer;
    OButton *m_addToCard = nullptr;
    QLabel *m_note = nullptr;
    QAbstractButton *m_delete = nullptr;
    QPointer<OAlert> m_discard;
    QPointer<ChecklistTypedConfirmation> m_deleteConfirmation;
};
