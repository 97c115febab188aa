#pragma once

#include "OlvarApp/Script/History/ScriptVersionSource.h"
#include "OlvarCore/Model/PlannerCard.h"

#include <QDialog>
#include <QHash>
#include <QPointer>

#include <functional>
#include <optional>

class QDialog;
class QLabel;
class QLineEdit;
class PressableRowList;
class QMenu;
class QStackedWidget;
class OButton;
class ScriptVersionDetailView;

// The sheet "Version history": a card's saved script versions, newest first. A version opens to
// show what changed in it; a row's menu names or deletes it; "Restore" in the opened version
// hands its HTML to `onRestore` and closes the sheet. The sheet writes no card itself.
//
// The listing carries no contents (a long-lived card has hundreds of long versions): opening a
// version fetches it and the one saved before it.
class ScriptVersionHistoryView : public QDialog
{
    Q_OBJECT

public:
    enum class State { Loading, Failed, Empty, Listed };

    ScriptVersionHistoryView(ScriptVersionSource source, PlannerCard card, std::function<void(QString)> onRestore,
                             QWidget *parent = nullptr);

    // Lists the versions again; the list stays on screen until the answer arrives.
    QCoro::Task<void> load();

    State state() const;
    const QList<ScriptVersion> &versions() const { return m_versions; }
    PressableRowList *list() const { return m_list; }
    OButton *tryAgainButton() const { return m_tryAgain; }
    QLabel *failureTitle() const { return m_failureTitle; }
    // The opened version, while one is shown.
    ScriptVersionDetailView *detail() const;
    bool detailIsLoading() const;
    QDialog *namePrompt() const;
    QLineEdit *nameField() const;

    // What the rows' menu and keys do.
    void open(int row);
    void askForName(int row);
    void saveName();
    void remove(int row);
    void back();
    void tryAgain();
    // The row menu at the row, as the Menu key opens it.
    QMenu *rowMenu(int row);

    void reject() override;

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QCoro::Task<void> openDetail(int row);
    void showVersions();
    void showState(State state);
    void showDetail(int row);
    void drawSymbol();

    ScriptVersionSource m_source;
    PlannerCard m_card;
    std::function<void(QString)> m_onRestore;
    QList<ScriptVersion> m_versions;
    QHash<QString, ScriptVersion> m_contents; // versions fetched whole, by id
    bool m_loading = true;
    bool m_loadFailed = false;
    bool m_loadedOnce = false;
    quint64 m_listing = 0; // the most recently started listing wins
    quint64 m_opening = 0;
    std::optional<ScriptVersion> m_renaming;

    QStackedWidget *m_pages;
    QStackedWidget *m_body;
    QWidget *m_spinner;
    QWidget *m_message;
    QLabel *m_symbol;
    QLabel *m_failureTitle;
    QLabel *m_explanation;
    OButton *m_tryAgain;
    PressableRowList *m_list;
    QWidget *m_detailPage;
    QStackedWidget *m_detailBody;
    QWidget *m_detailLoading;
    QWidget *m_detailFailed;
    QPointer<ScriptVersionDetailView> m_detail;
    int m_openedRow = -1;
    QPointer<QDialog> m_prompt;
    QPointer<QLineEdit> m_nameField;
    QPointer<QMenu> m_menu;
};
