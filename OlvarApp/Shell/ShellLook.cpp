/*
 * Translates the shell's own names for colours, fonts and symbols into calls on the shared theme.
 * color() and font() look the value up on each call, and dress() builds on that by running them
 * again whenever the appearance changes. Callers that keep a returned colour have to ask again
 * themselves.
 */
#include "OlvarApp/Shell/ShellLook.h"

#include "OlvarUI/Theme/Fonts.h"
#include "OlvarUI/Theme/Symbols.h"
#include "OlvarUI/Theme/Theme.h"
#include "OlvarUI/Theme/Tokens.h"

#include <QApplication>
#include <QPalette>
#include <QWidget>

namespace ShellLook {
namespace {
// The sidebar's own pair for its avatar, which the shared palette does not hold.
constexpr ODynamicColor avatarFill = oDynamic(0xEDEBE6, 0x2A2A2C);
} // namespace

void applyAppearance(QApplication &app)
{
    Theme::install(app);
}

QColor color(Ink ink)
{
    switch (ink) {
    case Ink::Paper:
        return oColor(OColors::paper);
    case Ink::Surface:
        return oColor(OColors::surface);
    case Ink::Ink:
    case Ink::SidebarInk:
        return oColor(OColors::ink);
    case Ink::InkSecondary:
        return oColor(OColors::inkSecondary);
    case Ink::InkTertiary:
        return oColor(OColors::inkTertiary);
    case Ink::Hairline:
        return oColor(OColors::hairline);
    case Ink::OnInk:
        return oColor(OColors::onInk);
    case Ink::PriorityHigh:
        return oColor(OColors::priorityHigh);
    case Ink::AvatarFill:
        return oColor(avatarFill);
    }
    // Reached only by a value outside the enum, which gives an invalid QColor. With no default
    // case, the compiler can warn when a new name is left out.
    return {};
}

QFont font(Type type)
{
    switch (type) {
    case Type::Title:
        return OFont::title();
    case Type::Title3:
        return OFont::title3();
    case Type::Headline:
        return OFont::headline();
    case Type::Body:
        return OFont::body();
    case Type::Callout:
        return OFont::callout();
    case Type::Subheadline:
        return OFont::subheadline();
    case Type::Footnote:
        return OFont::footnote();
    case Type::Caption:
        return OFont::caption();
    }
    return OFont::body();
}

QIcon symbol(const QString &name, Ink ink)
{
    return Symbols::icon(name, color(ink), 48);
}

void dress(QWidget *widget, Type type, Ink ink)
{
    // Captures the names and not the resolved colours, so each run picks up the current
    // appearance. Three palette roles are set because labels, text fields and buttons draw their
    // text with different ones.
    const auto apply = [widget, type, ink] {
        widget->setFont(font(type));
        QPalette p = widget->palette();
        p.setColor(QPalette::WindowText, color(ink));
        p.setColor(QPalette::Text, color(ink));
        p.setColor(QPalette::ButtonText, color(ink));
        widget->setPalette(p);
    };
    apply();
    // A widget dressed once keeps following the appearance; dressing it again replaces the rule.
    const char *key = "olvarDressed";
    // The old follower is the context of its connection, so deleting it also disconnects the
    // earlier rule; otherwise both would run on each change.
    if (auto *old = widget->property(key).value<QObject *>())
        delete old;
    // As a child of the widget the follower dies with it, which ends the connection before apply
    // could touch a deleted widget.
    auto *follower = new QObject(widget);
    QObject::connect(&Theme::instance(), &Theme::appearanceChanged, follower, apply);
    widget->setProperty(key, QVariant::fromValue(follower));
}

} // namespace ShellLook
