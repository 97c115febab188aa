/*
 * Ties a colour to a widget through a small child object that rewrites the palette. It applies the
 * colour when created, on appearanceChanged and on each palette change its event filter sees. The
 * widget remembers its keeper in a dynamic property, so a later call can find and replace it.
 */
#include "OlvarUI/Components/ThemedInk.h"

#include "OlvarUI/Theme/Theme.h"

#include <QEvent>
#include <QVariant>
#include <QWidget>

namespace {

const char *const themedInkKeeperKey = "olvarThemedInk";

class ThemedInkKeeper : public QObject
{
public:
    ThemedInkKeeper(QWidget *widget, OColorRef color)
        : QObject(widget)
        , m_widget(widget)
        , m_color(color)
    {
        connect(&Theme::instance(), &Theme::appearanceChanged, this, &ThemedInkKeeper::apply);
        widget->installEventFilter(this);
        apply();
    }

    void apply()
    {
        const QColor ink = m_color.resolve();
        QPalette palette = m_widget->palette();
        // setPalette below can send another PaletteChange, which leads back here, and this check
        // ends the loop. Colours that match only by inheritance don't count: the widget must have
        // a palette of its own.
        if (palette.color(QPalette::WindowText) == ink && palette.color(QPalette::Text) == ink
            && palette.color(QPalette::ButtonText) == ink && m_widget->testAttribute(Qt::WA_SetPalette))
            return;
        palette.setColor(QPalette::WindowText, ink);
        palette.setColor(QPalette::Text, ink);
        palette.setColor(QPalette::ButtonText, ink);
        m_widget->setPalette(palette);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == m_widget && event->type() == QEvent::PaletteChange)
            apply();
        return false;
    }

private:
    QWidget *m_widget;
    OColorRef m_color;
};

} // namespace

namespace ThemedInk {

void keep(QWidget *widget, OColorRef color)
{
    // The old keeper goes first; two with different colours would keep overwriting each other.
    if (auto *old = widget->property(themedInkKeeperKey).value<QObject *>())
        delete old;
    widget->setProperty(themedInkKeeperKey, QVariant::fromValue<QObject *>(new ThemedInkKeeper(widget, color)));
}

} // namespace ThemedInk
