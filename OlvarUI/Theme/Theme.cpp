/*
 * Settles on light or dark for the whole program and pushes the result into the QApplication.
 * Three inputs feed update(): a forced mode, then the desktop's stated preference, then the
 * lightness of the starting palette, and the first that has an answer wins. apply() then sets the
 * palette, and the style sheet too once the theme is installed, before appearanceChanged goes out.
 * All of it works on the state of the one instance().
 */
#include "OlvarUI/Theme/Theme.h"

#include "OlvarUI/Accessibility/KeyboardFocusCue.h"
#include "OlvarUI/Theme/AppearancePortal.h"
#include "OlvarUI/Theme/Fonts.h"
#include "OlvarUI/Theme/ThemePalette.h"
#include "OlvarUI/Theme/ThemeStyle.h"
#include "OlvarUI/Theme/Tokens.h"

#include <QApplication>
#include <QSettings>
#include <QStyleFactory>

Theme::Theme() = default;

Theme &Theme::instance()
{
    static Theme *theme = new Theme; // lives as long as the program; never destroyed after QApplication
    return *theme;
}

QColor Theme::shadow() const
{
    return OColors::shadow(m_appearance);
}

Theme::Mode Theme::modeFromSetting(const QString &value)
{
    // Case and outer blanks do not count, so " Dark " gives Dark; an empty or unknown value falls
    // through to System.
    const QString v = value.trimmed().toLower();
    if (v == u"light")
        return Mode::Light;
    if (v == u"dark")
        return Mode::Dark;
    return Mode::System;
}

QString Theme::settingFromMode(Mode mode)
{
    switch (mode) {
    case Mode::Light:
        return QStringLiteral("light");
    case Mode::Dark:
        return QStringLiteral("dark");
    case Mode::System:
        break;
    }
    return QStringLiteral("system");
}

Appearance Theme::appearanceForWindowColor(const QColor &window)
{
    // HSL lightness is the mean of the largest and smallest channel: #0F0F10 gives about 0.06 and
    // is dark, #FAF9F7 about 0.97 and is light. Exactly 0.5 counts as light.
    return window.lightnessF() < 0.5 ? Appearance::Dark : Appearance::Light;
}

void Theme::install(QApplication &app)
{
    Theme &theme = instance();
    // The palette the desktop handed us, before ours replaces it.
    theme.m_paletteAppearance = appearanceForWindowColor(app.palette().color(QPalette::Window));
    theme.m_mode = modeFromSetting(QSettings().value(QLatin1String(settingsKey)).toString());
    theme.m_installed = true;
    if (QStyle *fusion = QStyleFactory::create(QStringLiteral("Fusion")))
        app.setStyle(new ThemeStyle(fusion));
    app.setFont(OFont::body());
    KeyboardFocusCue::install();
    if (!theme.m_portal) {
        theme.m_portal = new AppearancePortal(&theme);
        connect(theme.m_portal, &AppearancePortal::preferenceChanged, &theme, &Theme::setDesktopPreference);
        theme.m_portal->start();
    }
    theme.update();
    // Needed even after update(), which returns early when the same appearance was applied before
    // installation; the style sheet would then not be set.
    theme.apply();
}

void Theme::setMode(Mode mode)
{
    m_mode = mode;
    if (m_installed)
        QSettings().setValue(QLatin1String(settingsKey), settingFromMode(mode));
    update();
}

void Theme::setDesktopPreference(std::optional<Appearance> preference)
{
    m_desktopPreference = preference;
    update();
}

void Theme::update()
{
    Appearance next = m_desktopPreference.value_or(m_paletteAppearance);
    if (m_mode == Mode::Light)
        next = Appearance::Light;
    else if (m_mode == Mode::Dark)
        next = Appearance::Dark;
    // m_applied lets the first pass through even when the result equals the initial Light.
    if (next == m_appearance && m_applied)
        return;
    m_appearance = next;
    apply();
    emit appearanceChanged(m_appearance);
}

void Theme::apply()
{
    // Without a QApplication m_applied stays false, so the next update() tries again.
    auto *app = qobject_cast<QApplication *>(QCoreApplication::instance());
    if (!app)
        return;
    m_applied = true;
    QApplication::setPalette(ThemePalette::palette(m_appearance));
    if (m_installed)
        app->setStyleSheet(ThemePalette::styleSheet(m_appearance));
}
