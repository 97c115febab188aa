#pragma once

#include "OlvarCore/Model/PlannerCard.h"

#include <QCoro/QCoroTask>
#include <QDialog>

#include <functional>
#include <memory>

class OlvarSupabase;
class QLineEdit;
class QScrollArea;
class QStackedWidget;
class QLabel;

// Lists one board's cards, fetched afresh each time it opens, narrows them by title and reports
// the picked card's id. It keeps nothing and writes nothing.
class CardPickerSheet : public QDialog
{
    Q_OBJECT

public:
    enum class State { Loading, Failed, List, NoCards };

    CardPickerSheet(QString boardID, std::shared_ptr<OlvarSupabase> supabase,
                    std::function<void(const QString &cardID)> onPick, QWidget *parent = nullptr);

    // Fetches the cards; the sheet may be gone when the answer comes.
    static QCoro::Task<void> load(QPointer<CardPickerSheet> sheet);
    void retry();

    State state() const { return m_state; }
    QLineEdit *searchField() const { return m_search; }
    // The titles of the rows as shown.
    QStringList shownTitles() const;
    void pick(const QString &cardID);

private:
    void setState(State state);
    void rebuildList();

    QString m_boardID;
    std::shared_ptr<OlvarSupabase> m_supabase;
    std::function<void(const QString &)> m_onPick;
    QList<PlannerCard> m_cards;
    State m_state = State::Loading;
    QStackedWidget *m_body;
    QWidget *m_loading;
    QWidget *m_failed;
    QWidget *m_listPage;
    QWidget *m_noCards;
    QLineEdit *m_search;
    QScrollArea *m_scroll;
    QStringList m_shown;
};
