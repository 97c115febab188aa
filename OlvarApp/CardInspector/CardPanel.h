#pragma once

#include <QPointer>
#include <QWidget>

#include <optional>

class AuthSession;
class CardDetailInspector;
class QStackedLayout;

// A card by its id: a spinner while the card is read, then its inspector, or "Card not found".
// The boards screen's side panel and the card window both show one. The inspector's close
// requests come out as closeRequested().
class CardPanel : public QWidget
{
    Q_OBJECT

public:
    enum class Showing { Loading, Inspector, NotFound };

    CardPanel(AuthSession *session, std::optional<QString> cardID, QWidget *parent = nullptr);

    const std::optional<QString> &cardID() const { return m_cardID; }
    Showing showing() const { return m_showing; }
    CardDetailInspector *inspector() const;
    // Reads the card again, as when the content is shown anew.
    void load();

    // A card id as it may reach a filter: a UUID, nothing else.
    static bool isCardID(const QString &text);

signals:
    void closeRequested();
    void showingChanged();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void present(Showing showing);
    void followStore();

    QPointer<AuthSession> m_session;
    std::optional<QString> m_cardID;
    Showing m_showing = Showing::Loading;
    QStackedLayout *m_stack;
    QWidget *m_loading;
    QWidget *m_notFound;
    QPointer<CardDetailInspector> m_inspector;
    QMetaObject::Connection m_storeConnection;
    bool m_loaded = false;
    int m_loadGeneration = 0;
};
