#pragma once

#include "OlvarUI/Theme/Appearance.h"

#include <QObject>
#include <QPointer>

#include <optional>

class AppearancePortal;
class QApplication;

// The appearance every component paints in. It follows the desktop (the settings portal where a
// desktop offers one, else the lightness of the palette the program started with) unless the user
// forces light or dark; every change re-applies the application palette, which repaints every
// widget.
class Theme : public QObject
{
    Q_OBJECT
    Q_PROPERTY(Appearance appearance READ appearance NOTIFY appearanceChanged)

public:
    enum class Mode { System, Light, Dark };
    Q_ENUM(Mode)

    static Theme &instance();

    // Reads the forced mode from the settings, starts following the desktop and sets the
    // application's style, palette and style sheet. Call once, after the application exists.
    static void install(QApplication &app);

    Appearance appearance() const { return m_appearance; }
    QColor color(const ODynamicColor &token) const { return token.resolve(m_appearance); }
    QColor shadow() const;

    Mode mode() const { return m_mode; }
    // Stored under settingsKey once the theme is installed.
    void setMode(Mode mode);

    static constexpr const char *settingsKey = "olvar.appearance";
    static Mode modeFromSetting(const QString &value);
    static QString settingFromMode(Mode mode);
    // Light or dark for a window colour, when the desktop states nothing itself.
    static Appearance appearanceForWindowColor(const QColor &window);

signals:
    void appearanceChanged(Appearance appearance);

private:
    Theme();
    void setDesktopPreference(std::optional<Appearance> preference);
    void update();
    void apply();

    Mode m_mode = Mode::System;
    Appearance m_appearance = Appearance::Light;
    Appearance m_paletteAppearance = Appearance::Light;
    std::optional<Appearance> m_desktopPreference;
    bool m_installed = false;
    bool m_applied = false; // the application palette has been set once
    QPointer<AppearancePortal> m_portal;
};

// The token's colour in the current appearance.
inline QColor oColor(const ODynamicColor &token)
{
    return Theme::instance().color(token);
}
