#include "OlvarCore/Text/IcuDateFormat.h"

#include <unicode/dtptngen.h>
#include <unicode/locid.h>
#include <unicode/simpletz.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>

#include <memory>

namespace IcuDateFormat {

namespace {

icu::UnicodeString toIcu(const QString &text)
{
    return icu::UnicodeString(reinterpret_cast<const char16_t *>(text.utf16()), int32_t(text.size()));
}

QString toQString(const icu::UnicodeString &text)
{
    return QString(reinterpret_cast<const QChar *>(text.getBuffer()), text.length());
}

icu::Locale localeOf(const QString &localeId)
{
    return icu::Locale(localeId.toLatin1().constData());
}

// ICU knows the IANA names; a zone Qt made from a bare offset ("UTC+01:00") is passed as that
// fixed offset instead.
std::unique_ptr<icu::TimeZone> icuZone(const QTimeZone &zone, const QDateTime &at)
{
    const QByteArray id = zone.id();
    std::unique_ptr<icu::TimeZone> named(icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(id.constData())));
    if (named && *named != icu::TimeZone::getUnknown())
        return named;
    return std::make_unique<icu::SimpleTimeZone>(zone.offsetFromUtc(at) * 1000,
                                                 icu::UnicodeString::fromUTF8(id.constData()));
}

} // namespace

QString format(const QDateTime &instant, const QString &pattern, const QString &localeId, const QTimeZone &zone)
{
    UErrorCode status = U_ZERO_ERROR;
    icu::SimpleDateFormat formatter(toIcu(pattern), localeOf(localeId), status);
    if (U_FAILURE(status))
        return {};
    formatter.adoptTimeZone(icuZone(zone, instant).release());
    icu::UnicodeString text;
    formatter.format(UDate(instant.toMSecsSinceEpoch()), text);
    return toQString(text);
}

QString patternFromTemplate(const QString &dateTemplate, const QString &localeId)
{
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::DateTimePatternGenerator> generator(
        icu::DateTimePatternGenerator::createInstance(localeOf(localeId), status));
    if (U_FAILURE(status))
        return dateTemplate;
    const icu::UnicodeString pattern = generator->getBestPattern(toIcu(dateTemplate), status);
    if (U_FAILURE(status))
        return dateTemplate;
    return toQString(pattern);
}

} // namespace IcuDateFormat
