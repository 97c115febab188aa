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
    // Making a formatter loads locale data: one per thread and locale, made on first use.
    thread_local QString cachedLocale;
    thread_local std::unique_ptr<icu::RelativeDateTimeFormatter> cached;
    if (!cached || cachedLocale != localeId) {
        const icu::Locale locale(localeId.toUtf8().constData());
        cached = std::make_unique<icu::RelativeDateTimeFormatter>(locale, nullptr, UDAT_STYLE_SHORT,
                                                                  UDISPCTX_CAPITALIZATION_NONE, status);
        cachedLocale = localeId;
        if (U_FAILURE(status)) {
            cached.reset();
            return {};
        }
    }
    icu::RelativeDateTimeFormatter &formatter = *cached;
    icu::UnicodeString out;
    formatter.format(double(amount), seconds < 0 ? UDAT_DIRECTION_LAST : UDAT_DIRECTION_NEXT, unit, out, status);
    if (U_FAILURE(status))
        return {};
    return QString(reinterpret_cast<const QChar *>(out.getBuffer()), out.length());
}

} // namespace RelativeDate
