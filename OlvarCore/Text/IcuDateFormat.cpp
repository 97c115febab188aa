#include "OlvarCore/Text/IcuDateFormat.h"

#include <unicode/dtptngen.h>
#include <unicode/locid.h>
#include <unicode/simpletz.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>

#include <QHash>

#include <memory>
#include <utility>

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
// `named` tells which of the two it is.
std::unique_ptr<icu::TimeZone> icuZone(const QTimeZone &zone, const QDateTime &at, bool *named = nullptr)
{
    const QByteArray id = zone.id();
    std::unique_ptr<icu::TimeZone> known(icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(id.constData())));
    const bool isNamed = known && *known != icu::TimeZone::getUnknown();
    if (named)
        *named = isNamed;
    if (isNamed)
        return known;
    return std::make_unique<icu::SimpleTimeZone>(zone.offsetFromUtc(at) * 1000,
                                                 icu::UnicodeString::fromUTF8(id.constData()));
}

} // namespace

QString format(const QDateTime &instant, const QString &pattern, const QString &localeId, const QTimeZone &zone)
{
    // Making a formatter parses its pattern and loads the locale's and the zone's data: lists of
    // rows format the same few patterns in one zone, so each thread keeps the formatters of named
    // zones. A zone made from a bare offset depends on the instant and is made each time.
    thread_local QHash<QString, std::shared_ptr<icu::SimpleDateFormat>> formatters;
    const QString key = pattern + QChar(0x1F) + localeId + QChar(0x1F) + QString::fromLatin1(zone.id());
    std::shared_ptr<icu::SimpleDateFormat> formatter = formatters.value(key);
    if (!formatter) {
        UErrorCode status = U_ZERO_ERROR;
        formatter = std::make_shared<icu::SimpleDateFormat>(toIcu(pattern), localeOf(localeId), status);
        if (U_FAILURE(status))
            return {};
        bool named = false;
        formatter->adoptTimeZone(icuZone(zone, instant, &named).release());
        if (named)
            formatters.insert(key, formatter);
    }
    icu::UnicodeString text;
    formatter->format(UDate(instant.toMSecsSinceEpoch()), text);
    return toQString(text);
}

namespace {

QString bestPattern(const QString &dateTemplate, const QString &localeId)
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

} // namespace

QString patternFromTemplate(const QString &dateTemplate, const QString &localeId)
{
    // Making a pattern generator loads the locale's data: a list of task rows asks the same few
    // templates over and over, so each thread keeps what it worked out.
    thread_local QHash<std::pair<QString, QString>, QString> known;
    const std::pair<QString, QString> key{dateTemplate, localeId};
    const auto found = known.constFind(key);
    if (found != known.cend())
        return *found;
    const QString pattern = bestPattern(dateTemplate, localeId);
    known.insert(key, pattern);
    return pattern;
}

} // namespace IcuDateFormat
