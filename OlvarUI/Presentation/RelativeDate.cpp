#include "OlvarUI/Presentation/RelativeDate.h"

#include "OlvarCore/Rules/DateKey.h"

#include <unicode/reldatefmt.h>
#include <unicode/unistr.h>

#include <memory>

namespace RelativeDate {

namespace {

// Making a formatter loads locale data: one per thread and locale, made on first use.
icu::RelativeDateTimeFormatter *formatterFor(const QString &localeId)
{
    thread_local QString cachedLocale;
    thread_local std::unique_ptr<icu::RelativeDateTimeFormatter> cached;
    if (!cached || cachedLocale != localeId) {
        UErrorCode status = U_ZERO_ERROR;
        // Qt names the untranslated locale "C"; ICU reads that as its root locale, whose plural
        // rules know no "one" ("1 days ago"). The POSIX English locale is what "C" means.
        const bool posix = localeId == u"C" || localeId == u"POSIX";
        const icu::Locale locale(posix ? "en_US_POSIX" : localeId.toUtf8().constData());
        cached = std::make_unique<icu::RelativeDateTimeFormatter>(locale, nullptr, UDAT_STYLE_SHORT,
                                                                  UDISPCTX_CAPITALIZATION_NONE, status);
        cachedLocale = localeId;
        if (U_FAILURE(status))
            cached.reset();
    }
    return cached.get();
}

QString text(const icu::UnicodeString &out)
{
    return QString(reinterpret_cast<const QChar *>(out.getBuffer()), out.length());
}

} // namespace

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
    icu::RelativeDateTimeFormatter *formatter = formatterFor(localeId);
    if (!formatter)
        return {};
    UErrorCode status = U_ZERO_ERROR;
    icu::UnicodeString out;
    formatter->format(double(amount), seconds < 0 ? UDAT_DIRECTION_LAST : UDAT_DIRECTION_NEXT, unit, out, status);
    if (U_FAILURE(status))
        return {};
    return text(out);
}

QString sinceTimestamp(QStringView timestamp, const QDateTime &now, const QString &localeId)
{
    const auto moment = DateKey::timestamp(timestamp);
    if (!moment)
        return {};
    if (now.secsTo(*moment) < 0)
        return abbreviated(*moment, now, localeId);
    // Under a second ago, or on a clock ahead of ours: the locale's word for now.
    icu::RelativeDateTimeFormatter *formatter = formatterFor(localeId);
    if (!formatter)
        return {};
    UErrorCode status = U_ZERO_ERROR;
    icu::UnicodeString out;
    formatter->format(UDAT_DIRECTION_PLAIN, UDAT_ABSOLUTE_NOW, out, status);
    return U_FAILURE(status) ? QString() : text(out);
}

} // namespace RelativeDate
