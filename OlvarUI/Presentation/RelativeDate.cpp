#include "OlvarUI/Presentation/RelativeDate.h"

#include <unicode/reldatefmt.h>
#include <unicode/unistr.h>

#include <memory>

namespace RelativeDate {

QString abbreviated(const QDateTime &moment, const QDateTime &now, const QString &localeId)
{
    const qint64 seconds = now.secsTo(moment); // negative: in the past
    const qint64 magnitude = std::llabs(seconds);
    struct Step
    {
        qint64 seconds;
        UDateRelativeUnit unit;
    };
    static constexpr Step steps[] = {
        {365LL * 86400, UDAT_RELATIVE_YEARS}, {30LL * 86400, UDAT_RELATIVE_MONTHS}, {7LL * 86400, UDAT_RELATIVE_WEEKS},
        {86400, UDAT_RELATIVE_DAYS},          {3600, UDAT_RELATIVE_HOURS},          {60, UDAT_RELATIVE_MINUTES},
    };
    qint64 amount = magnitude;
    UDateRelativeUnit unit = UDAT_RELATIVE_SECONDS;
    for (const Step &step : steps) {
        if (magnitude >= step.seconds) {
            amount = magnitude / step.seconds;
            unit = step.unit;
            break;
        }
    }
    UErrorCode status = U_ZERO_ERROR;
    const icu::Locale locale(localeId.toUtf8().constData());
    icu::RelativeDateTimeFormatter formatter(locale, nullptr, UDAT_STYLE_SHORT, UDISPCTX_CAPITALIZATION_NONE, status);
    if (U_FAILURE(status))
        return {};
    icu::UnicodeString out;
    formatter.format(double(amount), seconds < 0 ? UDAT_DIRECTION_LAST : UDAT_DIRECTION_NEXT, unit, out, status);
    if (U_FAILURE(status))
        return {};
    return QString(reinterpret_cast<const QChar *>(out.getBuffer()), out.length());
}

} // namespace RelativeDate
