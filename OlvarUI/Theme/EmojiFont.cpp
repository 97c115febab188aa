/*
 * Builds the emoji font by giving the UI font from system() a new family list: the installed
 * colour faces in order of preference, then family(). The list is made on the first call and kept.
 */
#include "OlvarUI/Theme/EmojiFont.h"

#include "OlvarUI/Theme/Fonts.h"

#include <QFontDatabase>
#include <QStringList>

namespace OFont {

QFont emoji(qreal pixelSize)
{
    static const QStringList faces = [] {
        QStringList chosen;
        const QStringList families = QFontDatabase::families();
        for (const QString &colour : {QStringLiteral("Noto Color Emoji"), QStringLiteral("Twemoji")}) {
            if (families.contains(colour))
                chosen.append(colour);
        }
        chosen.append(family());
        return chosen;
    }();
    QFont font = system(pixelSize);
    font.setFamilies(faces);
    return font;
}

} // namespace OFont
