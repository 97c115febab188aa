/*
 * Edits its own by-value copy, leaving the caller's string unchanged.
 */
#include "OlvarUI/Presentation/MenuText.h"

QString MenuText::asTyped(QString text)
{
    return text.replace(QLatin1Char('&'), QStringLiteral("&&"));
}
