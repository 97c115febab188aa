/*
 * Tidies sponsorship fields, reads and prints fees, decides who sees the money, and builds
 * deadline lists and the invoice link. Text loses NUL characters and surplus white space before
 * length limits are applied, and a date counts only when isDate accepts it. Deadlines take two
 * steps: deadlines gathers and sorts them, then next takes the head of that list and marks whether
 * it is late on the day the caller passes in. Bad input comes back as an empty optional, an
 * invalid fee, or plain fallback text.
 */
#include "OlvarCore/Rules/DealRules.h"

#include "OlvarCore/Model/TeamRole.h"
#include "OlvarCore/Rules/Calendar.h"
#include "OlvarCore/Rules/CardCalendarDateKey.h"
#include "OlvarCore/Rules/DateKey.h"
#include "OlvarCore/Text/CLocaleNumber.h"
#include "OlvarCore/Text/IcuDateFormat.h"
#include "OlvarCore/Text/IcuNumberFormat.h"
#include "OlvarCore/Text/UnicodeText.h"
#include "OlvarCore/Text/WhiteSpace.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

namespace {

QString withoutNul(const QString &text)
{
    QString result = text;
    result.remove(QChar(u'\0'));
    return result;
}

QString collapsed(const QString &text)
{
    // NUL characters go first, because removing one from between two spaces leaves a run that
    // still has to be collapsed.
    return WhiteSpace::collapsed(withoutNul(text));
}

QString collapsedPrefix(const QString &text, qint64 characters)
{
    // Collapsing before cutting means surplus spaces do not use up the allowed length. The cut
    // counts graphemes, so a letter with its combining marks stays whole.
    return UnicodeText::graphemePrefix(collapsed(text), characters);
}

bool isAsciiDigits(QStringView text)
{
    // Empty text is refused explicitly, since std::all_of is true for an empty range. parseFee
    // depends on this to turn down ".5" and "5.".
    return !text.isEmpty() && std::all_of(text.begin(), text.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}

// Whole cents, halves away from zero; nothing when the count does not fit 64 bits.
std::optional<qint64> wholeCents(double amount)
{
    const double cents = std::round(amount * 100.0);
    // The bound lies just under the largest 64-bit integer, so the cast below is always defined.
    // Infinities and NaN are caught by the first test.
    if (!std::isfinite(cents) || std::fabs(cents) >= 9.2e18)
        return std::nullopt;
    return qint64(cents);
}

// "1500" for a whole fee, otherwise the shortest text that reads back to the same double.
QString rateText(double fee)
{
    if (fee == std::trunc(fee) && std::fabs(fee) < 9.2e18)
        return QString::number(qint64(fee));
    char buffer[64];
    // std::to_chars ignores the locale, so the decimal separator is a point everywhere, and the
    // shortest form of any double fits well within the buffer.
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, fee);
    return QString::fromLatin1(buffer, result.ptr - buffer);
}

} // namespace

size_t qHash(const DealDeadline &deadline, size_t seed)
{
    return qHashMulti(seed, int(deadline.kind), deadline.label, deadline.date, deadline.overdue);
}

namespace DealRules {

const QList<QString> &deliverableSuggestions()
{
    // Built on first use and kept until the program ends, so the returned reference stays valid.
    static const QList<QString> suggestions{"1 Reel", "3 Stories", "1 YouTube video",
                                            "1 Post", "1 Short",   "Link in bio for 7 days"};
    return suggestions;
}

QString tidyLine(const std::optional<QString> &text)
{
    return text ? collapsed(*text) : QString();
}

QString tidyText(const std::optional<QString> &text)
{
    // Unlike tidyLine, this trims only the ends and keeps line breaks and spacing inside the text,
    // as suits longer notes.
    return text ? UnicodeText::trimmed(withoutNul(*text)) : QString();
}

bool isDate(const std::optional<QString> &text)
{
    return text && CardCalendarRules::isDateKey(*text);
}

QList<DealDeliverable> tidyDeliverables(const QList<DealDeliverable> &deliverables)
{
    QList<DealDeliverable> tidy;
    for (const DealDeliverable &deliverable : deliverables) {
        // The limit applies to the entries kept, so ones with an empty title do not count toward
        // it.
        if (tidy.size() >= deliverablesMax)
            break;
        const QString title = collapsedPrefix(deliverable.title, deliverableTitleMax);
        if (title.isEmpty())
            continue;
        DealDeliverable copy = deliverable;
        copy.title = title;
        // An unreadable due date is cleared, but the deliverable itself stays in the list.
        if (copy.dueOn && !isDate(copy.dueOn))
            copy.dueOn.reset();
        tidy.append(std::move(copy));
    }
    return tidy;
}

bool canSeeMoney(const std::optional<QString> &cardOrganizationID, const std::optional<QString> &role,
                 const std::optional<AppAccessMap> &appAccess, bool requireEdit)
{
    if (!cardOrganizationID)
        return true; // a personal card: the money is the user's own
    // A card that belongs to an organisation stays closed when the role is unknown.
    if (!role)
        return false;
    // A role text that matches no TeamRole gives an empty optional, which equals none of the roles
    // below and so ends in a refusal.
    const std::optional<TeamRole> teamRole = fromRaw<TeamRole>(UnicodeText::lowercased(*role));
    if (teamRole == TeamRole::Owner || teamRole == TeamRole::Admin)
        return true;
    if (teamRole != TeamRole::Manager)
        return false;
    // Only managers get this far, and for them the planner access level decides. No map, or no
    // planner entry in it, counts as "none".
    const QString level
        = appAccess ? appAccess->value(QStringLiteral("planner"), QStringLiteral("none")) : QStringLiteral("none");
    if (requireEdit)
        return level == QLatin1StringView("edit");
    return level == QLatin1StringView("view") || level == QLatin1StringView("edit");
}

FeeInput parseFee(const QString &text)
{
    const QString lowered = UnicodeText::lowercased(UnicodeText::trimmed(text));
    QString cleaned;
    cleaned.reserve(lowered.size());
    for (qsizetype i = 0; i < lowered.size();) {
        const qsizetype next = UnicodeText::nextScalarIndex(lowered, i);
        const char32_t c = UnicodeText::scalarAt(lowered, i);
        // Currency signs, grouping commas and white space are dropped wherever they stand, so
        // "₹1,50,000" and "150 000" both become "150000".
        if (c != U'₹' && c != U'$' && c != U',' && !WhiteSpace::isWhiteSpace(c))
            cleaned.append(QStringView(lowered).mid(i, next - i));
        i = next;
    }

    // "rs." must be tried before "rs", or its dot would stay behind and spoil the number. Only one
    // prefix is removed.
    for (const char *prefix : {"rs.", "rs", "inr", "usd"}) {
        if (cleaned.startsWith(QLatin1StringView(prefix))) {
            cleaned.remove(0, qsizetype(qstrlen(prefix)));
            break;
        }
    }
    // Tested before the suffix is taken off: a lone "₹" or "Rs." counts as nothing entered, while
    // a lone "k" is invalid because no digits are left for the check below.
    if (cleaned.isEmpty())
        return FeeInput::empty();

    double multiplier = 1;
    static constexpr std::pair<const char *, double> suffixes[]
        = {{"lakhs", 100000}, {"lakh", 100000}, {"lac", 100000}, {"k", 1000}, {"l", 100000}, {"m", 1000000}};
    // One suffix at most is taken. "Rs. 1.5 lakh" has become "1.5lakh" by now, leaving "1.5" and a
    // factor of 100000, so 150000. "2kk" leaves "2k", which the digit check refuses.
    for (const auto &[suffix, factor] : suffixes) {
        if (cleaned.endsWith(QLatin1StringView(suffix))) {
            cleaned.chop(qsizetype(qstrlen(suffix)));
            multiplier = factor;
            break;
        }
    }

    const QList<QStringView> pieces = QStringView(cleaned).split(QLatin1Char('.'));
    // Allows digits with at most one point between them. This keeps out signs and exponents, so
    // "-5" and "1e5" are invalid even though a number parser might take them.
    if (pieces.size() > 2 || !std::all_of(pieces.begin(), pieces.end(), isAsciiDigits))
        return FeeInput::invalid();
    const std::optional<double> number = CLocaleNumber::parseDouble(cleaned);
    if (!number)
        return FeeInput::invalid();
    // Rounded to cents after the factor is applied, so "1.2345k" keeps its full 1234.5.
    const double amount = std::round(*number * multiplier * 100.0) / 100.0;
    if (!std::isfinite(amount) || amount > maxFee)
        return FeeInput::invalid();
    return FeeInput::of(amount);
}

QString formatMoney(double amount, DealCurrency currency)
{
    const std::optional<qint64> cents = wholeCents(amount);
    // Judged on the rounded cents, so 1500.004 prints without decimals and 1500.5 with two. An
    // amount too large to count in cents gets two as well.
    const int fractionDigits = cents && *cents % 100 == 0 ? 0 : 2;
    const bool dollars = currency == DealCurrency::Usd;
    // The locale sets the grouping: 150000 is written 1,50,000 for rupees and 150,000 for dollars.
    // If ICU gives no text, the symbol and the plain number are used.
    const std::optional<QString> text
        = IcuNumberFormat::currency(amount, dollars ? "en_US" : "en_IN", dollars ? u"USD" : u"INR", fractionDigits);
    return text.value_or(symbol(currency) + CLocaleNumber::shortestDecimal(amount));
}

QString feeFieldValue(const std::optional<double> &amount, DealCurrency currency)
{
    // No amount gives an empty field, not a zero, so it stays distinct from a fee of 0.
    if (!amount)
        return {};
    return IcuNumberFormat::decimal(*amount, currency == DealCurrency::Usd ? "en_US" : "en_IN", 2)
        .value_or(CLocaleNumber::shortestDecimal(*amount));
}

QList<DealDeadline> deadlines(const QList<DealDeliverable> &deliverables, const std::optional<QString> &draftDueOn,
                              const std::optional<QString> &publishOn,
                              const std::optional<DealChipInfo::Payment> &payment)
{
    using Kind = DealDeadline::Kind;
    QList<DealDeadline> list;
    // The entries are appended with overdue set to false, since the current day is not known here;
    // next fills it in for the one it returns.
    if (isDate(draftDueOn))
        list.append({Kind::Draft, QStringLiteral("Draft to brand"), *draftDueOn, false});
    for (const DealDeliverable &deliverable : deliverables) {
        // Finished deliverables and, further down, paid payments are left out, so the list holds
        // only what is still open.
        if (!deliverable.done && isDate(deliverable.dueOn))
            list.append({Kind::Deliverable, deliverable.title, *deliverable.dueOn, false});
    }
    if (isDate(publishOn))
        list.append({Kind::Publish, QStringLiteral("Goes live"), *publishOn, false});
    if (payment && payment->status != DealPaymentStatus::Paid && isDate(payment->dueOn))
        list.append({Kind::Payment, QStringLiteral("Payment due"), *payment->dueOn, false});
    // The day keys are compared as text. The stable sort keeps the order of appending for equal
    // dates: draft, deliverables in their own order, going live, payment.
    std::stable_sort(list.begin(), list.end(), [](const DealDeadline &a, const DealDeadline &b) {
        return UnicodeText::compareCodePoints(a.date, b.date) < 0;
    });
    return list;
}

QList<DealDeadline> deadlines(const DealChipInfo &chip)
{
    return deadlines(chip.deliverables, chip.draftDueOn, chip.publishOn, chip.payment);
}

std::optional<DealDeadline> next(const QList<DealDeadline> &deadlines, const QString &today)
{
    if (deadlines.isEmpty())
        return std::nullopt;
    // Relies on the list being sorted already and does not search for the earliest date. The
    // comparison is strict, so something due today is not overdue.
    DealDeadline first = deadlines.first();
    first.overdue = UnicodeText::compareCodePoints(first.date, today) < 0;
    return first;
}

QString relativeDate(const QString &dayKey, const QString &today)
{
    // In UTC every day has 86400 seconds, so the division below gives whole days without
    // interference from clock changes. From 28 February to 1 March 2024 it gives 2, and the text
    // is "In 2 days".
    const Calendar utc = Calendar::utc();
    const std::optional<QDateTime> day = DateKey::date(dayKey, utc);
    const std::optional<QDateTime> todayStart = DateKey::date(today, utc);
    if (!day || !todayStart)
        return dayKey;
    const qint64 days = qint64(std::round(double(todayStart->msecsTo(*day)) / 1000.0 / 86400.0));
    if (days == 0)
        return QStringLiteral("Today");
    if (days == 1)
        return QStringLiteral("Tomorrow");
    if (days == -1)
        return QStringLiteral("1 day late");
    if (days >= 2 && days <= 6)
        return QStringLiteral("In %1 days").arg(days);
    if (days <= -2)
        return QStringLiteral("%1 days late").arg(-days);
    // Reached only from 7 days ahead. The year is left out when the first four characters of both
    // keys agree.
    const QString pattern = dayKey.left(4) == today.left(4) ? QStringLiteral("d MMM") : QStringLiteral("d MMM yyyy");
    const QString text = IcuDateFormat::format(*day, pattern, QStringLiteral("en_GB"), QTimeZone::utc());
    return text.isEmpty() ? dayKey : text;
}

QString invoiceLine(const QString &cardTitle, const QString &brand, const QList<DealDeliverable> &deliverables)
{
    QStringList items;
    for (const DealDeliverable &deliverable : deliverables) {
        // Finished deliverables are listed as well, unlike in deadlines, and no length limit
        // applies here; invoicePrefillURL cuts the line when it builds the link.
        const QString title = collapsed(deliverable.title);
        if (!title.isEmpty())
            items.append(title);
    }
    const QString title = collapsed(cardTitle);
    const QString sponsor = collapsed(brand);
    // With the title "Spring haul", the brand "Brand" and two deliverables the line reads "Spring
    // haul (Brand sponsorship): 1 Reel, 3 Stories"; without a title it starts at "Brand
    // sponsorship".
    QString line = title.isEmpty() ? sponsor + QStringLiteral(" sponsorship")
                                   : title + QStringLiteral(" (") + sponsor + QStringLiteral(" sponsorship)");
    if (!items.isEmpty())
        line += QStringLiteral(": ") + items.join(QStringLiteral(", "));
    return line;
}

std::optional<QUrl> invoicePrefillURL(const QUrl &base, const QString &brand, const std::optional<QString> &email,
                                      const QString &item, const std::optional<double> &fee, DealCurrency currency)
{
    if (!base.isValid())
        return std::nullopt;
    QUrl url = base;
    // Read in encoded form and written back in strict mode, so escapes already in the base path
    // are not encoded a second time. The added slash makes a base ending in "/app" and one ending
    // in "/app/" lead to the same address.
    QString path = url.path(QUrl::FullyEncoded);
    if (!path.endsWith(QLatin1Char('/')))
        path += QLatin1Char('/');
    url.setPath(path + QStringLiteral("dashboard/invoice/new/edit"), QUrl::StrictMode);
    if (!url.isValid())
        return std::nullopt;

    QList<std::pair<QString, QString>> items{{QStringLiteral("from"), QStringLiteral("planner")}};
    if (const QString name = collapsedPrefix(brand, brandMax); !name.isEmpty())
        items.append({QStringLiteral("client_name"), name});
    if (const QString address = collapsedPrefix(email.value_or(QString()), contactEmailMax); !address.isEmpty())
        items.append({QStringLiteral("client_email"), address});
    if (const QString line = collapsedPrefix(item, 300); !line.isEmpty())
        items.append({QStringLiteral("item"), line});
    // A missing, zero, negative or non-finite fee leaves the parameter out altogether instead of
    // sending a zero.
    if (fee && std::isfinite(*fee) && *fee > 0)
        items.append({QStringLiteral("rate"), rateText(*fee)});
    items.append({QStringLiteral("currency"), toRaw(currency)});

    // Names and values are encoded by hand: "&", "=" and "+" inside a value must not read as
    // separators or spaces on the web side.
    QStringList query;
    // Percent-encoding leaves only ASCII, so the Latin-1 conversion loses nothing. The value "A &
    // B" becomes "A%20%26%20B".
    for (const auto &[name, value] : items)
        query.append(QString::fromLatin1(QUrl::toPercentEncoding(name) + '=' + QUrl::toPercentEncoding(value)));
    // Replaces any query the base address had. Strict mode takes the text as already encoded.
    url.setQuery(query.join(QLatin1Char('&')), QUrl::StrictMode);
    if (!url.isValid())
        return std::nullopt;
    return url;
}

QString errorMessage(const std::optional<QString> &code, const std::optional<QString> &hint, const QString &fallback)
{
    // Codes come before the hint here, so the hint decides only when none of the codes above it
    // matched. Anything unknown ends in the caller's fallback.
    if (code == QLatin1StringView("42501"))
        return QStringLiteral(u"You don’t have permission to change this.");
    if (code == QLatin1StringView("23505"))
        return QStringLiteral("This card already has a sponsorship. Reopen the card to see it.");
    if (code == QLatin1StringView("23503"))
        return QStringLiteral("Add the sponsorship first, then the fee.");
    if (code == QLatin1StringView("23514"))
        return QStringLiteral("Something in the sponsorship is too long or not valid.");
    if (isMissingSchema(code))
        return QStringLiteral(u"Sponsorships aren’t available yet. Try again after the next update.");
    if (hint == QLatin1StringView("planner_deal_card_fixed"))
        return QStringLiteral("A sponsorship stays on its card.");
    return fallback;
}

bool isMissingSchema(const std::optional<QString> &code)
{
    // An absent code equals neither text, so the answer is then false.
    return code == QLatin1StringView("42P01") || code == QLatin1StringView("PGRST205");
}

} // namespace DealRules
