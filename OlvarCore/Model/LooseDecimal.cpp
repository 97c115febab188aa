/*
 * Accepts a JSON number or numeric text and yields a finite double or nothing; the text " 12.50 "
 * gives 12.5, while true or null gives no amount.
 */
#include "OlvarCore/Model/LooseDecimal.h"

#include "OlvarCore/Text/CLocaleNumber.h"
#include "OlvarCore/Text/UnicodeText.h"

#include <cmath>

LooseDecimal LooseDecimal::read(const QJsonValue &value)
{
    std::optional<double> number;
    if (value.isDouble())
        number = value.toDouble();
    else if (value.isString())
        number = CLocaleNumber::parseDouble(UnicodeText::trimmedSpacesAndTabs(value.toString()));
    if (number && !std::isfinite(*number))
        number.reset();
    return LooseDecimal{number};
}
