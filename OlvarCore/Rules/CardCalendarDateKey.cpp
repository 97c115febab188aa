/*
 * Checks a text for the shape of a day key before asking the calendar: ten graphemes, three
 * dash-separated pieces of 4, 2 and 2, digits only, and last a date that QDate accepts.
 */
#include "OlvarCore/Rules/CardCalendarDateKey.h"

#include "OlvarCore/Text/UnicodeText.h"

#include <QDate>
#include <QList>

#include <optional>

namespace CardCalendarRules {

namespace {

std::optional<int> readPiece(QStringView piece)
{
    // The sign takes up one of the piece's places, so a day can read "+5" and a year "+024".
    if (piece.startsWith(u'+'))
        piece = piece.mid(1);
    if (piece.isEmpty())
        return std::nullopt;
    int value = 0;
    for (const QChar c : piece) {
        // ASCII digits only; QChar::isDigit would let digits of other scripts through.
        if (c < u'0' || c > u'9')
            return std::nullopt;
        // Can't overflow: isDateKey passes pieces of at most four graphemes.
        value = value * 10 + (c.unicode() - u'0');
    }
    return value;
}

} // namespace

bool isDateKey(QStringView text)
{
    if (UnicodeText::graphemeCount(text) != 10)
        return false;
    const QList<QStringView> pieces = text.split(u'-');
    if (pieces.size() != 3)
        return false;
    static constexpr qsizetype lengths[] = {4, 2, 2};
    for (int i = 0; i < 3; ++i) {
        if (UnicodeText::graphemeCount(pieces[i]) != lengths[i])
            return false;
    }
    const auto year = readPiece(pieces[0]);
    const auto month = readPiece(pieces[1]);
    const auto day = readPiece(pieces[2]);
    if (!year || !month || !day || *year < 1 || *month < 1 || *month > 12 || *day < 1 || *day > 31)
        return false;
    // QDate refuses a day past the end of its month, which is what the calendar check asks.
    return QDate(*year, *month, *day).isValid();
}

} // namespace CardCalendarRules
