/*
 * Wraps one view in a window and wires it up: entries flow from the host to the view, ticks go
 * back from the view to the host, and links go to WidgetLinkOpener. On X11 it also reads its
 * position when built and writes it on each move while visible.
 */
#include "OlvarWidgets/WidgetWindow.h"

#include "OlvarWidgets/CompositorPresence.h"
#include "OlvarWidgets/WidgetHost.h"
#include "OlvarWidgets/WidgetLinkOpener.h"
#include "OlvarWidgets/WidgetView.h"

#include <QGuiApplication>
#include <QMoveEvent>
#include <QSettings>
#include <QVBoxLayout>

WidgetWindow::WidgetWindow(WidgetKind kind, WidgetFamily family, WidgetHost &host, QWidget *parent)
    : QWidget(parent,
              Qt::Tool | Qt::FramelessWindowHint | Qt::NoDropShadowWindowHint
                  | (restoresPosition() ? Qt::WindowStaysOnBottomHint : Qt::WindowFlags()))
    , m_group(settingsGroup(kind, family))
    , m_view(WidgetView::create(kind, family, this))
{
    // Rounded corners need the desktop to show through; without a compositor they would be black.
    if (CompositorPresence::windowsHaveAlpha())
        setAttribute(Qt::WA_TranslucentBackground);
    else
        m_view->setSquareCorners(true);
    setWindowTitle(describe(kind).displayName);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_view);
    // The view fixes its own size in its constructor, so its size is already final here.
    setFixedSize(m_view->size());
    m_view->setMovesWindow(true);
    // The signal reports only later changes, so the entry of the moment has to be fetched once.
    m_view->setEntry(host.current());
    connect(&host, &WidgetHost::entryChanged, m_view, &WidgetView::setEntry);
    connect(m_view, &WidgetView::toggleRequested, &host, &WidgetHost::toggle);
    connect(m_view, &WidgetView::linkActivated, this, &WidgetLinkOpener::open);
    if (restoresPosition()) {
        const QVariant position = QSettings().value(m_group + QStringLiteral("/position"));
        // With nothing stored the value does not convert, the flag stays false and the manager
        // chooses the place.
        if (position.canConvert<QPoint>()) {
            move(position.toPoint());
            m_hasSavedPosition = true;
        }
    }
}

QString WidgetWindow::settingsGroup(WidgetKind kind, WidgetFamily family)
{
    // Indexed by the enum's value, so the order must match WidgetFamily. The names are part of the
    // stored keys; changing one loses the saved state.
    static const char *names[] = {"small", "medium", "large"};
    return QStringLiteral("widgets/%1-%2").arg(describe(kind).id, QLatin1String(names[int(family)]));
}

bool WidgetWindow::restoresPosition()
{
    // Wayland lets no client place or stack its own windows.
    return QGuiApplication::platformName() == QLatin1String("xcb");
}

void WidgetWindow::moveEvent(QMoveEvent *event)
{
    QWidget::moveEvent(event);
    // The visibility test keeps moves of a hidden window, such as the one in the constructor, from
    // being stored.
    if (restoresPosition() && isVisible())
        QSettings().setValue(m_group + QStringLiteral("/position"), event->pos());
}
