#pragma once

#include "OlvarApp/Checklist/ChecklistPermissions.h"
#include "OlvarCore/Model/ChecklistTemplate.h"

#include <QCoroTask>
#include <QFrame>
#include <QPointer>

#include <functional>
#include <optional>

class CardChecklistStore;
class QAbstractButton;
class ChecklistActionRow;
class OButton;
class QLabel;
class QLineEdit;
class QScrollArea;
class QVBoxLayout;

// The templates panel under a card's Templates button: the templates of the card's scope with
// what each would add, a click applying one; and a form that saves the card's checklist as a new
// template, offering to replace the items of one whose name is taken.
class ChecklistTemplatePicker : public QFrame
{
    Q_OBJECT

public:
    static constexpr int panelWidth = 340;
    static constexpr int panelHeightMost = 460;

    ChecklistTemplatePicker(CardChecklistStore *store, ChecklistPermissions permissions, std::function<void()> onManage,
                            std::function<void()> onDone, QWidget *parent = nullptr);

    // Opens as a popup under the anchor, as wide as the panel and at most as high.
    void popUnder(QWidget *anchor);

    bool isSaving() const { return m_saving; }
    const std::optional<ChecklistTemplate> &clash() const { return m_clash; }
    // The template rows shown, in picking order.
    QList<QAbstractButton *> templateRows() const;
    QLabel *listStatus() const { return m_status; }
    ChecklistActionRow *saveRow() const { return m_saveRow; }
    ChecklistActionRow *manageRow() const { return m_manageRow; }
    QLineEdit *nameField() const { return m_name; }
    QLabel *explanation() const { return m_explanation; }
    QLabel *clashText() const { return m_clashText; }
    OButton *replaceButton() const { return m_replace; }
    QLabel *clashRefusal() const { return m_clashRefusal; }
    OButton *saveButton() const { return m_save; }
    OButton *backButton() const { return m_back; }

    void startSaving();
    QCoro::Task<void> apply(ChecklistTemplate chosen);
    QCoro::Task<void> save();
    QCoro::Task<void> replace();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void refresh();
    // Puts the keyboard in the list and scrolls to where it is.
    void landInList();
    void rebuildList();
    void refreshForm();
    void fit();

    QPointer<CardChecklistStore> m_store;
    ChecklistPermissions m_permissions;
    std::function<void()> m_onManage;
    std::function<void()> m_onDone;
    bool m_saving = false;
    std::optional<ChecklistTemplate> m_clash;
    QList<QString> m_listedIDs;
    QString m_keyTemplateID; // the template row the keyboard was last on

    QScrollArea *m_scroll;
    QWidget *m_browse;
    QVBoxLayout *m_list;
    QWidget *m_loading;
    QLabel *m_status;
    ChecklistActionRow *m_saveRow;
    ChecklistActionRow *m_manageRow;
    QWidget *m_working;
    QWidget *m_form;
    QLineEdit *m_name;
    QLabel *m_explanation;
    QWidget *m_clashBlock;
    QLabel *m_clashText;
    OButton *m_replace;
    QLabel *m_clashRefusal;
    OButton *m_back;
    OButton *m_save;
};
