#pragma once

#include <QString>
#include <QStringView>

#include <memory>

// Locale-aware ordering of texts by ICU's CLDR collation, with its default options (tertiary
// strength: case and accents count; digits compare as characters, not numbers). Made once
// and reused for many comparisons; not to be shared between threads.
class IcuCollator
{
public:
    explicit IcuCollator(const QString &localeId);
    ~IcuCollator();
    IcuCollator(const IcuCollator &) = delete;
    IcuCollator &operator=(const IcuCollator &) = delete;

    // The locale the process runs in (LANG / LC_ALL), for "the user's current locale".
    static QString currentLocaleId();

    // Negative, zero or positive. Without a collator for the locale, code-point order.
    int compare(QStringView a, QStringView b) const;

private:
    struct Private;
    std::unique_ptr<Private> d;
};
