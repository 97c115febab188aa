/*
 * Converts dates to and from seconds since 2001 through whole milliseconds, rounding to the
 * nearest on the way back: 1.2346 becomes 1235 ms.
 */
#include "OlvarCore/Json/OlvarJSON.h"

#include <cmath>

namespace OlvarJSON {
namespace {
const QDateTime &referenceDate()
{
    static const QDateTime date(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC);
    return date;
}
} // namespace

double secondsSinceReferenceDate(const QDateTime &date)
{
    return double(referenceDate().msecsTo(date)) / 1000.0;
}

QDateTime dateFromSecondsSinceReferenceDate(double seconds)
{
    return referenceDate().addMSecs(qint64(std::llround(seconds * 1000.0)));
}

} // namespace OlvarJSON
