/*
 * Chooses the UI face once and builds the type tokens from it. Each token is a static font made by
 * system() on its first call and handed out by value, so a caller may alter its copy freely. Since
 * the face is kept for the life of the process, a font installed later is not picked up.
 */
#include "OlvarUI/Theme/Fonts.h"

#include <QFontDatabase>
#include <QStringList>

namespace OFont {

QString family()
{
    // The first call queries the font database, so it must come after the application object
    // exists.
    static const QString name = [] {
        const QStringList families = QFontDatabase::families();
        for (const QString &preferred : {QStringLiteral("Inter"), QStringLiteral("Inter Variable")}) {
            if (families.contains(preferred))
                return preferred;
        }
        return QFontDatabase::systemFont(QFontDatabase::GeneralFont).family();
    }();
    return name;
}

QFont system(qreal pixelSize, QFont::Weight weight)
{
    QFont font(family());
    // QFont takes only pixel sizes above zero: 0.3 would round to 0 and is raised to 1.
    font.setPixelSize(qMax(1, qRound(pixelSize)));
    font.setWeight(weight);
    font.setHintingPreference(QFont::PreferVerticalHinting);
    return font;
}

QFont largeTitle()
{
    static const QFont font = system(32, QFont::Bold);
    return font;
}
QFont title()
{
    static const QFont font = system(22, QFont::DemiBold);
    return font;
}
QFont title3()
{
    static const QFont font = system(19, QFont::DemiBold);
    return font;
}
QFont headline()
{
    static const QFont font = system(16, QFont::DemiBold);
    return font;
}
QFont body()
{
    static const QFont font = system(16, QFont::Normal);
    return font;
}
QFont callout()
{
    static const QFont font = system(15, QFont::Normal);
    return font;
}
QFont subheadline()
{
    static const QFont font = system(14, QFont::Medium);
    return font;
}
QFont footnote()
{
    static const QFont font = system(13, QFont::Normal);
    return font;
}
QFont caption()
{
    static const QFont font = system(12, QFont::Medium);
    return font;
}

} // namespace OFont
