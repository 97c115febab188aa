#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>

class QWidget;

// The full-window modes and sheets open on one card's content: focus mode, the teleprompter, the
// version history, the comments, the checklist's sheets. They show what the card's inspector owns
// (its draft, its editors, its stores), so none may outlive it: when the card closes, or goes away
// on another device, each mode closes first, handing what was typed to the card, and the user is
// told once why.
class CardModes : public QObject
{
    Q_OBJECT

public:
    // The modes of the card that `inspector` shows.
    static CardModes *install(QWidget *inspector);
    // The modes of the card a widget belongs to; none outside a card.
    static CardModes *of(const QWidget *widget);

    // A mode opened on the card, named as the user knows it ("Focus mode"); `close` closes it,
    // handing what was typed to the card first.
    void track(QObject *mode, const QString &name, std::function<void()> close);
    qsizetype openCount() const;
    // Closes every mode still open; when some were, says over the card's window why.
    void closeAll(const QString &title, const QString &reason);

    // What a notice reads after `names` closed with their card: "Focus mode closed with it."
    static QString closedSentence(const QStringList &names);

private:
    explicit CardModes(QWidget *inspector);

    struct Mode
    {
        QPointer<QObject> object;
        QString name;
        std::function<void()> close;
    };

    QWidget *m_inspector;
    QPointer<QWidget> m_window;
    QList<Mode> m_modes;
};
