/*
 * Maps inks and type styles to concrete colours and fonts for the current appearance, one
 * process-wide value that starts as Light. applyAppearance() chooses the appearance and hands it
 * to setAppearance(), which stores it and rebuilds the application palette. color() reads the
 * stored value at each call, while symbol() and dress() bake the result into pixmaps and palettes,
 * so their callers must repeat them after a change.
 */
#include "OlvarPlannerMac/ShellLook.h"

#include <QApplication>
#include <QHash>
#include <QPainter>
#include <QPalette>
#include <QPixmap>
#include <QStyleHints>
#include <QWidget>

namespace ShellLook {
namespace {
Appearance &current()
{
    static Appearance value = Appearance::Light;
    return value;
}

QColor pick(quint32 light, quint32 dark)
{
    // fromRgb() ignores the alpha byte, so pairs are written as 0xRRGGBB and come out opaque:
    // Paper gives 250, 249, 247 in light and 15, 15, 16 in dark.
    return QColor::fromRgb(current() == Appearance::Dark ? dark : light);
}
} // namespace

Appearance appearance()
{
    return current();
}

void setAppearance(Appearance appearance)
{
    // Must come first, because the color() calls below read it.
    current() = appearance;
    QPalette p;
    p.setColor(QPalette::Window, color(Ink::Paper));
    p.setColor(QPalette::Base, color(Ink::Surface));
    p.setColor(QPalette::AlternateBase, color(Ink::Paper));
    p.setColor(QPalette::Button, color(Ink::Surface));
    p.setColor(QPalette::WindowText, color(Ink::Ink));
    p.setColor(QPalette::Text, color(Ink::Ink));
    p.setColor(QPalette::ButtonText, color(Ink::Ink));
    p.setColor(QPalette::PlaceholderText, color(Ink::InkTertiary));
    p.setColor(QPalette::Highlight, color(Ink::Hairline));
    p.setColor(QPalette::HighlightedText, color(Ink::Ink));
    p.setColor(QPalette::ToolTipBase, color(Ink::Surface));
    p.setColor(QPalette::ToolTipText, color(Ink::Ink));
    p.setColor(QPalette::Mid, color(Ink::Hairline));
    // The calls without a group set the role in all groups, so the disabled colours have to follow
    // them or they would be overwritten.
    p.setColor(QPalette::Disabled, QPalette::Text, color(Ink::InkTertiary));
    p.setColor(QPalette::Disabled, QPalette::WindowText, color(Ink::InkTertiary));
    p.setColor(QPalette::Disabled, QPalette::ButtonText, color(Ink::InkTertiary));
    QApplication::setPalette(p);
}

void applyAppearance(QApplication &app)
{
    // Letter case is ignored; an unset variable or any other text falls through to the palette
    // test.
    const QString forced = qEnvironmentVariable("OLVAR_APPEARANCE").toLower();
    if (forced == QLatin1String("dark") || forced == QLatin1String("light")) {
        setAppearance(forced == QLatin1String("dark") ? Appearance::Dark : Appearance::Light);
    } else {
        // Lightness runs from 0 to 255, so a window colour of 0xFAF9F7 (about 248) counts as light
        // and 0x0F0F10 (about 15) as dark. Once setAppearance() has run, this reads the palette
        // set there and so confirms the current choice.
        const bool dark = app.palette().color(QPalette::Window).lightness() < 128;
        setAppearance(dark ? Appearance::Dark : Appearance::Light);
    }
    QFont base(QStringLiteral("Inter"));
    base.setPixelSize(14);
    QApplication::setFont(base);
    QIcon::setFallbackThemeName(QStringLiteral("Adwaita"));
}

QColor color(Ink ink)
{
    switch (ink) {
    case Ink::Paper:
        return pick(0xFAF9F7, 0x0F0F10);
    case Ink::Surface:
        return pick(0xFFFFFF, 0x1B1B1D);
    case Ink::Ink:
        return pick(0x17150F, 0xF5F4F1);
    case Ink::InkSecondary:
        return pick(0x6B6862, 0x9A968E);
    case Ink::InkTertiary:
        return pick(0x9C988F, 0x6E6A62);
    case Ink::Hairline:
        return pick(0xEDEBE6, 0x2A2A2C);
    case Ink::OnInk:
        return pick(0xFAF9F7, 0x121211);
    case Ink::PriorityHigh:
        return pick(0xE11D48, 0xFB7185);
    case Ink::SidebarInk:
        return pick(0x17150F, 0xF5F4F1);
    case Ink::AvatarFill:
        return pick(0xEDEBE6, 0x2A2A2C);
    }
    // Reached only by a value outside the enum; the result is an invalid QColor.
    return {};
}

QFont font(Type type)
{
    struct Spec
    {
        int px;
        QFont::Weight weight;
    };
    static const QHash<Type, Spec> specs = {
        {Type::Title, {22, QFont::DemiBold}},    {Type::Title3, {19, QFont::DemiBold}},
        {Type::Headline, {16, QFont::DemiBold}}, {Type::Body, {16, QFont::Normal}},
        {Type::Callout, {15, QFont::Normal}},    {Type::Subheadline, {14, QFont::Medium}},
        {Type::Footnote, {13, QFont::Normal}},   {Type::Caption, {12, QFont::Medium}},
    };
    // Starts from the application font, so the family set in applyAppearance() carries over. A
    // Type missing from the table would yield pixel size 0, which Qt rejects.
    QFont f = QApplication::font();
    f.setPixelSize(specs.value(type).px);
    f.setWeight(specs.value(type).weight);
    return f;
}

QIcon symbol(const QString &name, Ink ink)
{
    static const QHash<QString, QString> themed = {
        {QStringLiteral("square.grid.2x2"), QStringLiteral("view-grid-symbolic")},
        {QStringLiteral("checklist"), QStringLiteral("checkbox-checked-symbolic")},
        {QStringLiteral("rectangle.split.3x1"), QStringLiteral("view-dual-symbolic")},
        {QStringLiteral("bookmark"), QStringLiteral("user-bookmarks-symbolic")},
        {QStringLiteral("note.text"), QStringLiteral("accessories-text-editor-symbolic")},
        {QStringLiteral("person.2"), QStringLiteral("system-users-symbolic")},
        {QStringLiteral("building.2"), QStringLiteral("network-workgroup-symbolic")},
        {QStringLiteral("ellipsis"), QStringLiteral("view-more-symbolic")},
        {QStringLiteral("xmark"), QStringLiteral("window-close-symbolic")},
        {QStringLiteral("arrow.down.circle.fill"), QStringLiteral("software-update-available-symbolic")},
        {QStringLiteral("bell"), QStringLiteral("preferences-system-notifications-symbolic")},
        {QStringLiteral("person.crop.circle"), QStringLiteral("avatar-default-symbolic")},
        {QStringLiteral("info.circle"), QStringLiteral("help-about-symbolic")},
        {QStringLiteral("checkmark"), QStringLiteral("object-select-symbolic")},
        {QStringLiteral("key"), QStringLiteral("dialog-password-symbolic")},
        {QStringLiteral("trash"), QStringLiteral("user-trash-symbolic")},
    };
    // A name without an entry is looked up in the theme as it stands.
    const QIcon themedIcon = QIcon::fromTheme(themed.value(name, name));
    if (themedIcon.isNull())
        return themedIcon;
    QIcon tinted;
    for (int size : {16, 18, 20, 24, 32, 40, 48, 64}) {
        QPixmap pixmap = themedIcon.pixmap(size, size);
        QPainter painter(&pixmap);
        // SourceIn keeps each pixel's alpha and replaces its colour, which turns the icon into a
        // flat silhouette in the ink.
        painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
        painter.fillRect(pixmap.rect(), color(ink));
        // Painting must end before the pixmap is copied into the icon.
        painter.end();
        tinted.addPixmap(pixmap);
    }
    return tinted;
}

void dress(QWidget *widget, Type type, Ink ink)
{
    widget->setFont(font(type));
    QPalette p = widget->palette();
    // No colour group is given, so the widget keeps this ink when disabled too, instead of the
    // application's fainter disabled text.
    p.setColor(QPalette::WindowText, color(ink));
    p.setColor(QPalette::Text, color(ink));
    p.setColor(QPalette::ButtonText, color(ink));
    widget->setPalette(p);
}

} // namespace ShellLook
