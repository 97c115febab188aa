/*
 * Clears a window's keyboard-focus mark on a mouse press, through one event filter on the
 * application, and repaints the focused widget so that its ring disappears.
 */
#include "OlvarUI/Accessibility/KeyboardFocusCue.h"

#include <QApplication>
#include <QEvent>
#include <QWidget>

namespace {

class KeyboardFocusCueFilter : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        const QEvent::Type type = event->type();
        if (type != QEvent::MouseButtonPress && type != QEvent::MouseButtonDblClick)
            return false;
        if (!watched->isWidgetType())
            return false;
        // The click reaches its widget after Qt gave it the focus, before the ring is painted.
        QWidget *window = static_cast<QWidget *>(watched)->window();
        if (!window->testAttribute(Qt::WA_KeyboardFocusChange))
            return false;
        window->setAttribute(Qt::WA_KeyboardFocusChange, false);
        if (QWidget *focused = window->focusWidget())
            focused->update();
        // The event is only observed, so the click still reaches its target.
        return false;
    }
};

} // namespace

namespace KeyboardFocusCue {

void install()
{
    auto *application = qobject_cast<QApplication *>(QCoreApplication::instance());
    // The property marks the application object itself, so a new application would get its own
    // filter. Without a QApplication nothing is marked, and a later call can still install.
    if (!application || application->property("olvarKeyboardFocusCue").toBool())
        return;
    application->setProperty("olvarKeyboardFocusCue", true);
    application->installEventFilter(new KeyboardFocusCueFilter(application));
}

} // namespace KeyboardFocusCue
