#include "OlvarApp/Services/CardModes.h"

#include "OlvarUI/Components/OAlert.h"

#include <QApplication>
#include <QTimer>
#include <QVariant>
#include <QWidget>

namespace {
constexpr const char *modesProperty = "olvarCardModes";
}

CardModes::CardModes(QWidget *inspector)
    : QObject(inspector)
    , m_inspector(inspector)
{
    inspector->setProperty(modesProperty, QVariant::fromValue(static_cast<QObject *>(this)));
}

CardModes *CardModes::install(QWidget *inspector)
{
    if (auto *existing = qobject_cast<CardModes *>(inspector->property(modesProperty).value<QObject *>()))
        return existing;
    return new CardModes(inspector);
}

CardModes *CardModes::of(const QWidget *widget)
{
    for (const QWidget *w = widget; w; w = w->parentWidget()) {
        if (auto *modes = qobject_cast<CardModes *>(w->property(modesProperty).value<QObject *>()))
            return modes;
    }
    return nullptr;
}

void CardModes::track(QObject *mode, const QString &name, std::function<void()> close)
{
    if (!mode)
        return;
    m_modes.removeIf([mode](const Mode &open) { return !open.object || open.object == mode; });
    m_modes.append({mode, name, std::move(close)});
    // Kept now: when the card goes, the window around it may be going too, and may not be asked.
    m_window = m_inspector->window();
}

qsizetype CardModes::openCount() const
{
    return std::count_if(m_modes.cbegin(), m_modes.cend(), [](const Mode &mode) { return !mode.object.isNull(); });
}

QString CardModes::closedSentence(const QStringList &names)
{
    if (names.isEmpty())
        return {};
    QString list = names.first();
    for (qsizetype i = 1; i < names.size(); ++i)
        list += (i + 1 == names.size() ? QStringLiteral(" and ") : QStringLiteral(", ")) + names[i];
    return list + QStringLiteral(" closed with it.");
}

void CardModes::closeAll(const QString &title, const QString &reason)
{
    // Taken first: a mode that closes may open or close another.
    const QList<Mode> open = std::exchange(m_modes, {});
    QStringList closed;
    for (const Mode &mode : open) {
        if (!mode.object)
            continue;
        if (!closed.contains(mode.name))
            closed.append(mode.name);
        if (mode.close)
            mode.close();
    }
    if (closed.isEmpty())
        return;
    // Told once the card's own teardown is over, over the window that stays; a window that closes
    // with the card takes the notice along.
    const QPointer<QWidget> window = m_window;
    const QString message = closedSentence(closed) + (reason.isEmpty() ? QString() : u' ' + reason);
    QTimer::singleShot(0, qApp, [window, title, message] {
        if (window && window->isVisible())
            OAlert::notice(window, title, message)->setObjectName(QStringLiteral("cardModesClosedNotice"));
    });
}
