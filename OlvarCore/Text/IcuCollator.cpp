/*
 * Orders texts with an ICU collator built once per object, and by code points when ICU could not
 * build one or fails on a comparison.
 */
#include "OlvarCore/Text/IcuCollator.h"

#include "OlvarCore/Text/UnicodeText.h"

#include <QLocale>

#include <unicode/coll.h>
#include <unicode/locid.h>

struct IcuCollator::Private
{
    std::unique_ptr<icu::Collator> collator;
};

IcuCollator::IcuCollator(const QString &localeId)
    : d(std::make_unique<Private>())
{
    UErrorCode status = U_ZERO_ERROR;
    d->collator.reset(icu::Collator::createInstance(icu::Locale(localeId.toLatin1().constData()), status));
    // A fallback to more general locale data is a warning in ICU, which U_FAILURE does not count,
    // so such a collator is kept.
    if (U_FAILURE(status))
        d->collator.reset();
}

IcuCollator::~IcuCollator() = default;

QString IcuCollator::currentLocaleId()
{
    return QLocale::system().name();
}

int IcuCollator::compare(QStringView a, QStringView b) const
{
    if (!d->collator)
        return UnicodeText::compareCodePoints(a, b);
    UErrorCode status = U_ZERO_ERROR;
    const UCollationResult result
        = d->collator->compare(reinterpret_cast<const char16_t *>(a.utf16()), int32_t(a.size()),
                               reinterpret_cast<const char16_t *>(b.utf16()), int32_t(b.size()), status);
    if (U_FAILURE(status))
        return UnicodeText::compareCodePoints(a, b);
    // ICU's results are -1, 0 and 1, already the sign convention promised to callers.
    return int(result);
}
