/*
 * Gives the inspector's widgets their fonts and colours and keeps those colours right when the
 * appearance changes. Label helpers build on each other, from sectionCaption through label to
 * dress, which leaves the colour to ThemedInk. Backgrounds go through follow, which applies a
 * colour now and again on each change.
 */
#include "OlvarApp/SectionLook/InspectorStyle.h"

#include "OlvarUI/Components/Painting.h"
#include "OlvarUI/Components/ThemedInk.h"
#include "OlvarUI/Theme/Fonts.h"
#include "OlvarUI/Theme/Theme.h"
#include "OlvarUI/Theme/Tokens.h"

#include <QLabel>
#include <QLocale>
#include <QPainter>
#include <QVariant>

#include <functional>

namespace InspectorStyle {

namespace {
// The follower object carries the connection and is a child of the widget, so both end with it.
// Its pointer is kept in a property under key; a second call deletes the old follower, so an
// earlier colour can't come back on the next change.
void follow(QWidget *widget, const char *key, std::function<void()> apply)
{
    apply();
    if (auto *old = widget->property(key).value<QObject *>())
        delete old;
    auto *follower = new QObject(widget);
    QObject::connect(&Theme::instance(), &Theme::appearanceChanged, follower, apply);
    widget->setProperty(key, QVariant::fromValue(follower));
}
} // namespace

void dress(QWidget *widget, const QFont &font, OColorRef color)
{
    widget->setFont(font);
    ThemedInk::keep(widget, color);
}

QLabel *label(const QString &text, const QFont &font, OColorRef color, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    // Without this QLabel guesses the format, and text such as "<b>x</b>" would be shown as
    // markup.
    label->setTextFormat(Qt::PlainText);
    dress(label, font, color);
    return label;
}

QFont captionTracked()
{
    QFont font = OFont::caption();
    font.setLetterSpacing(QFont::AbsoluteSpacing, 0.8);
    return font;
}

QLabel *sectionCaption(const QString &text, QWidget *parent)
{
    // Upper-cased without the user's locale, so "i" never turns into a dotted capital.
    return label(QLocale::c().toUpper(text), captionTracked(), OColors::inkTertiary, parent);
}

void fill(QWidget *widget, OColorRef color)
{
    // Qt paints the palette's Window colour behind a child widget only when this is on.
    widget->setAutoFillBackground(true);
    follow(widget, "olvarInspectorFill", [widget, color] {
        QPalette p = widget->palette();
        // Resolved on each run, not once outside, so the colour fits the current appearance.
        p.setColor(QPalette::Window, color.resolve());
        widget->setPalette(p);
    });
}

QFont weighted(QFont font, QFont::Weight weight)
{
    font.setWeight(weight);
    return font;
}

} // namespace InspectorStyle

InspectorBox::InspectorBox(qreal radius, QWidget *parent)
    : QWidget(parent)
    , m_radius(radius)
{ }

void InspectorBox::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The half-pixel inset keeps the whole 1-wide outline inside the widget, where it isn't
    // clipped.
    Painting::roundedRect(painter, QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), m_radius, oColor(OColors::surface),
                          oColor(OColors::hairline), 1);
}
