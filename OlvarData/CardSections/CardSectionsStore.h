#pragma once

#include "OlvarCore/Model/CardSection.h"
#include "OlvarData/Rows/RowEdit.h"
#include "OlvarData/Rows/WriteOutcome.h"

#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

class OlvarSupabase;

// The signed-in user's layout of the card inspector: which sections are hidden and in which
// order they come. It lives in the user's profile row and, as a copy, in the user defaults, from
// which the store starts. Main thread only.
class CardSectionsStore : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QStringList hiddenKeys READ hiddenKeys NOTIFY hiddenKeysChanged)
    Q_PROPERTY(QStringList orderKeys READ orderKeys NOTIFY orderKeysChanged)
    Q_PROPERTY(bool isAvailable READ isAvailable NOTIFY isAvailableChanged)
    Q_PROPERTY(bool canMove READ canMove NOTIFY canMoveChanged)
    Q_PROPERTY(QString lastError READ lastErrorText NOTIFY lastErrorChanged)
    Q_PROPERTY(qint64 generation READ generation NOTIFY generationChanged)

public:
    CardSectionsStore(std::shared_ptr<OlvarSupabase> supabase, QString userID, QObject *parent = nullptr);
    ~CardSectionsStore() override;

    const QString &userID() const { return m_userID; }
    const QStringList &hiddenKeys() const { return m_hiddenKeys; }
    const QStringList &orderKeys() const { return m_orderKeys; }
    bool isAvailable() const { return m_isAvailable; }
    bool canMove() const { return m_canMove; }
    const std::optional<QString> &lastError() const { return m_lastError; }
    qint64 generation() const { return m_generation; }

    QSet<QString> hiddenSet() const;
    // Every section once, in the stored order; sections the stored list lacks follow the section
    // before them in the default order.
    QList<CardSection> orderedSections() const;
    bool isHidden(CardSection section) const;

    // The screen clears the sentence once shown.
    void setLastError(std::optional<QString> error);

    QString hiddenDefaultsKey() const;
    QString orderDefaultsKey() const;

    // Reads the layout from the profile row; never throws. A backend without the order column
    // (or without both) keeps what it can store.
    QCoro::Task<void> load();

    // Each edit shows at once, is saved with the whole list and is taken back when the save fails
    // and nothing has changed the list since; each answers its own outcome.
    QCoro::Task<WriteOutcome> setHidden(CardSection section, bool hidden);
    QCoro::Task<WriteOutcome> setOrder(QList<CardSection> order);
    QCoro::Task<WriteOutcome> resetToDefault();

signals:
    void hiddenKeysChanged();
    void orderKeysChanged();
    void isAvailableChanged();
    void canMoveChanged();
    void lastErrorChanged();
    void generationChanged();

private:
    QString lastErrorText() const { return m_lastError.value_or(QString()); }
    void apply(QStringList hidden, QStringList order, bool available, bool canMove);
    static bool isMissingColumn(const std::exception &error);
    void bumpGeneration();
    // The two lists, as the one row the optimistic step changes.
    struct Layout
    {
        QStringList hiddenKeys;
        QStringList orderKeys;
    };
    // The optimistic step for the layout: `edit` shows at once, `patch` saves it.
    QCoro::Task<WriteOutcome> save(RowEdit<Layout> edit, QJsonObject patch);

    std::shared_ptr<OlvarSupabase> m_supabase;
    QString m_userID;
    QStringList m_hiddenKeys;
    QStringList m_orderKeys;
    bool m_isAvailable = false;
    bool m_canMove = false;
    std::optional<QString> m_lastError;
    qint64 m_generation = 0;
};
