#pragma once

#include "OlvarApp/Checklist/ChecklistPermissions.h"
#include "OlvarApp/Checklist/ChecklistTemplateEditor.h"
#include "OlvarUI/Components/OAlert.h"

#include <QDialog>
#include <QPointer>

class CardChecklistStore;
class QAbstractButton;
class QLabel;
class QListWidget;
class QStackedWidget;

// A sheet whose dismissal waits while its editor holds unsaved changes: leaving goes through the
// editor's "Cancel" or "Save".
class ChecklistGuardedSheet : public QDialog
{
    Q_OBJECT

public:
    using QDialog::QDialog;
    void setEditor(ChecklistTemplateEditor *editor) { m_editor = editor; }
    void reject() override;

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    QPointer<ChecklistTemplateEditor> m_editor;
};

// All checklist templates the card can use, by name; a template opens in its editor on a page of
// its own, and "New template" opens the editor for a new one in a sheet.
class ChecklistTemplateManager : public ChecklistGuardedSheet
{
    Q_OBJECT

public:
    ChecklistTemplateManager(CardChecklistStore *store, ChecklistPermissions permissions, QString cardTitle,
                             QWidget *parent = nullptr);

    QListWidget *list() const { return m_list; }
    QLabel *status() const { return m_status; }
    QWidget *emptyState() const { return m_empty; }
    QAbstractButton *newButton() const { return m_newInToolbar; }
    QAbstractButton *emptyNewButton() const { return m_newInEmpty; }
    QAbstractButton *doneButton() const { return m_done; }
    QAbstractButton *backButton() const { return m_back; }
    // The editor on the pushed page, or nothing (the root, or a deleted template).
    ChecklistTemplateEditor *pageEditor() const { return m_pageEditor; }
    QLabel *deletedText() const { return m_deleted; }
    ChecklistGuardedSheet *creationSheet() const { return m_creating; }
    bool isOnPage() const;

    void openTemplate(const QString &id);
    void goBack();
    void startCreating();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void refresh();
    void refreshPage();
    void showError();
    void leavePage();

    QPointer<CardChecklistStore> m_store;
    ChecklistPermissions m_permissions;
    QString m_cardTitle;
    std::optional<QString> m_pageID;

    QStackedWidget *m_pages;
    QAbstractButton *m_done;
    QAbstractButton *m_newInToolbar;
    QStackedWidget *m_rootContent;
    QWidget *m_loading;
    QLabel *m_status;
    QWidget *m_empty;
    QAbstractButton *m_newInEmpty;
    QListWidget *m_list;
    QWidget *m_page;
    QAbstractButton *m_back;
    QWidget *m_pageBody;
    QPointer<ChecklistTemplateEditor> m_pageEditor;
    QPointer<QLabel> m_deleted;
    QPointer<ChecklistGuardedSheet> m_creating;
    QPointer<OAlert> m_errorAlert;
};
