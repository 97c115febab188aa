/*
 * Exercises the sponsorship rules: tidying of titles and lists, who may see money, fee parsing and
 * formatting, deadlines, invoice links and error texts. Most checks are tables: Qt Test runs a
 * slot once for each row that the slot of the same name ending in `_data` adds, and QFETCH reads
 * the columns back by name and type. Small helpers build the inputs, and a null QString in a row
 * stands for an absent value, which `opt` converts before the call. The fixture holds no fields,
 * so no slot depends on another having run. The money table joins two rules: what `feeFieldValue`
 * writes must be read by `parseFee` as the same amount.
 */
#include "OlvarCore/Rules/DealRules.h"

#include <QTest>

using DealRules::FeeInput;

namespace {

// Only title, due day and done flag vary between the tests; the fourth constructor argument is
// left at `{}`. The day is not checked here, so impossible days can be passed on to the rules.
DealDeliverable deliverable(const QString &title, std::optional<QString> dueOn = {}, bool done = false)
{
    return DealDeliverable(title, std::move(dueOn), done, {});
}

// Tests for null, not for empty: `opt(QString())` gives no value, while `opt("")` gives an
// optional that holds an empty text. Rows must therefore write `QString()` when they mean
// "absent".
std::optional<QString> opt(const QString &text)
{
    return text.isNull() ? std::nullopt : std::optional(text);
}

// A text with NUL characters inside, which a plain literal would end at.
template<qsizetype N>
QString withNul(const char16_t (&text)[N])
{
    // N counts the NUL that closes the literal, so it is taken off; u"a\0b" has N = 4 and gives
    // three characters. Passing the length is what keeps the inner NUL, since without it the text
    // would end there.
    return QString::fromUtf16(text, N - 1);
}

// Keeps the order of the list, so that one comparison of labels checks both which deadlines are
// present and how they are sorted.
QStringList labels(const QList<DealDeadline> &deadlines)
{
    QStringList result;
    for (const DealDeadline &d : deadlines)
        result.append(d.label);
    return result;
}

} // namespace

class TestDealRules : public QObject
{
    Q_OBJECT

private slots:
    void tidyLineAndText()
    {
        // QString treats null and empty as equal in a comparison, so the checks against
        // `QString()` accept either result.
        QCOMPARE(DealRules::tidyLine(std::nullopt), QString());
        QCOMPARE(DealRules::tidyLine(QStringLiteral(u" \n\u2029 ")), QString());
        // A run of white space, here the CR and LF, becomes one space, but a NUL vanishes without
        // leaving one: "Med\0ia" turns into "Media". A digit right after `\0` in such a literal
        // would be read as part of the escape.
        QCOMPARE(DealRules::tidyLine(withNul(u"  Acme\r\nMed\0ia  ")), QStringLiteral("Acme Media"));
        // Unlike `tidyLine`, the text form trims the ends only. The blank line and the double
        // space inside survive, while the NUL and the line separator at the end go.
        QCOMPARE(DealRules::tidyText(withNul(u"\n Line one\n\nline  two\0 \u2028")),
                 QStringLiteral("Line one\n\nline  two"));
        QCOMPARE(DealRules::tidyText(std::nullopt), QString());
    }

    void tidyDeliverables()
    {
        // One blank title followed by "0" to "34" makes 36 entries. The blank one must be dropped
        // before the cap of 30 is applied; if it used up a place, 29 would be left.
        QList<DealDeliverable> many{deliverable(QStringLiteral(" \n "))};
        for (int i = 0; i < 35; ++i)
            many.append(deliverable(QString::number(i)));
        const QList<DealDeliverable> capped = DealRules::tidyDeliverables(many);
        QCOMPARE(capped.size(), 30);
        QCOMPARE(capped.first().title, QStringLiteral("0"));
        // A tidied entry keeps the id of its source. The source of the first result is `many[1]`,
        // because `many[0]` is the blank one.
        QCOMPARE(capped.first().id, many[1].id);

        // An unusable due day costs an entry its day, not its place in the list, so the indexes
        // below match the input. 2024-02-30 has the right form but does not exist, and 2024-3-5
        // exists but lacks the leading zeros.
        const QList<DealDeliverable> tidy = DealRules::tidyDeliverables(
            {deliverable(QString(250, QLatin1Char('a'))), deliverable("x", QStringLiteral("2024-02-30")),
             deliverable("y", QStringLiteral("2024-3-5")), deliverable(" z  z ", QStringLiteral("2024-03-05"), true)});
        QCOMPARE(tidy[0].title.size(), 200);
        QVERIFY(!tidy[1].dueOn);
        QVERIFY(!tidy[2].dueOn);
        QCOMPARE(tidy[3].title, QStringLiteral("z z"));
        QCOMPARE(tidy[3].dueOn, QStringLiteral("2024-03-05"));
        QVERIFY(tidy[3].done);
    }

    // `view` and `edit` are the answers expected for the same person when the last argument of the
    // rule is false and true.
    void canSeeMoney_data()
    {
        QTest::addColumn<QString>("organization");
        QTest::addColumn<QString>("role");
        QTest::addColumn<QString>("plannerAccess"); // null: no map; "-": a map without "planner"
        QTest::addColumn<bool>("view");
        QTest::addColumn<bool>("edit");
        // Without an organization the role does not count: even a viewer may see and edit the
        // money on a personal card.
        QTest::newRow("personal card") << QString() << "viewer" << QString() << true << true;
        QTest::newRow("no role") << "org" << QString() << QString() << false << false;
        QTest::newRow("Owner") << "org"
                               << "Owner" << QString() << true << true;
        // An admin passes whatever the access map says, here "none". The map decides for the
        // manager rows below.
        QTest::newRow("admin") << "org"
                               << "admin"
                               << "none" << true << true;
        QTest::newRow("manager view") << "org"
                                      << "manager"
                                      << "view" << true << false;
        QTest::newRow("manager edit") << "org"
                                      << "MANAGER"
                                      << "edit" << true << true;
        // The role is compared without regard to case, as "Owner" and "MANAGER" show, but the
        // access level is not: "Edit" grants nothing, not even viewing.
        QTest::newRow("manager Edit") << "org"
                                      << "manager"
                                      << "Edit" << false << false;
        QTest::newRow("manager no map") << "org"
                                        << "manager" << QString() << false << false;
        QTest::newRow("manager other apps") << "org"
                                            << "manager"
                                            << "-" << false << false;
        // Edit access to the planner does not make up for the role: an editor is refused where a
        // manager with the same map is let through.
        QTest::newRow("editor") << "org"
                                << "editor"
                                << "edit" << false << false;
    }
    void canSeeMoney()
    {
        QFETCH(QString, organization);
        QFETCH(QString, role);
        QFETCH(QString, plannerAccess);
        QFETCH(bool, view);
        QFETCH(bool, edit);
        std::optional<AppAccessMap> access;
        // Three cases come out of one column: null leaves `access` without a value, "-" gives a
        // map that grants edit on "notes" alone, and other texts become the level for "planner".
        // The "-" case shows that rights in another app do not count.
        if (plannerAccess == QLatin1StringView("-"))
            access = AppAccessMap{{QStringLiteral("notes"), QStringLiteral("edit")}};
        else if (!plannerAccess.isNull())
            access = AppAccessMap{{QStringLiteral("planner"), plannerAccess}};
        QCOMPARE(DealRules::canSeeMoney(opt(organization), opt(role), access, false), view);
        QCOMPARE(DealRules::canSeeMoney(opt(organization), opt(role), access, true), edit);
    }

    // The result has three kinds: nothing entered, not a fee, or an amount. The rows fix the
    // borders between them, above all that a currency mark with no number is empty, not invalid,
    // so a half-typed field is not an error.
    void parseFee_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<FeeInput>("expected");
        const auto empty = FeeInput::empty();
        const auto invalid = FeeInput::invalid();
        QTest::newRow("empty") << QString() << empty;
        QTest::newRow("spaces") << "   " << empty;
        QTest::newRow("rupee sign") << QStringLiteral(u"₹") << empty;
        QTest::newRow("code alone") << "usd" << empty;
        QTest::newRow("plain") << "1500" << FeeInput::of(1500);
        QTest::newRow("dollars") << "$1,500.50" << FeeInput::of(1500.5);
        // Commas are accepted in Indian positions as well as Western ones, and a no-break space
        // between digits is skipped like a comma.
        QTest::newRow("indian grouping") << QStringLiteral(u"₹ 1,50,000") << FeeInput::of(150000);
        QTest::newRow("no-break space") << QStringLiteral(u"1\u00A0500") << FeeInput::of(1500);
        // L, lac and lakh multiply by 100,000, so 2.5 becomes 250,000; k stands for a thousand and
        // M for a million. The letter case of the suffix does not matter.
        QTest::newRow("Rs. L") << "Rs. 2.5L" << FeeInput::of(250000);
        QTest::newRow("rs lakh") << "rs2.5 lakh" << FeeInput::of(250000);
        QTest::newRow("lakhs") << "3 Lakhs" << FeeInput::of(300000);
        QTest::newRow("lac") << "INR 1lac" << FeeInput::of(100000);
        QTest::newRow("k") << "1.5k" << FeeInput::of(1500);
        QTest::newRow("M") << "2M" << FeeInput::of(2000000);
        // Zero is an amount of its own and must not be mixed up with an empty field.
        QTest::newRow("zero") << "0" << FeeInput::of(0);
        // A decimal point needs digits on both sides, so "12." and ".5" are both refused.
        QTest::newRow("trailing dot") << "12." << invalid;
        QTest::newRow("leading dot") << ".5" << invalid;
        QTest::newRow("two dots") << "1.2.3" << invalid;
        QTest::newRow("words") << "abc" << invalid;
        QTest::newRow("negative") << "-5" << invalid;
        // General number parsers take a sign and an exponent, so "-5" and "1e3" would pass if the
        // text were simply handed to one.
        QTest::newRow("exponent") << "1e3" << invalid;
        QTest::newRow("bare k") << "k" << invalid;
        QTest::newRow("double suffix") << "5kk" << invalid;
        // A currency code counts only in front of the number: "INR 1lac" is read, "5 inr" is not.
        QTest::newRow("code behind") << "5 inr" << invalid;
        // Amounts are rounded to two decimals, with the half going up: 0.005 becomes 0.01.
        QTest::newRow("half cent rounds up") << "0.005" << FeeInput::of(0.01);
        // This is the upper limit. One cent more is 1,000,000,000,000, which the next row expects
        // to be refused.
        QTest::newRow("largest") << "999999999999.99" << FeeInput::of(999999999999.99);
        QTest::newRow("too large") << "1000000000000" << invalid;
    }
    void parseFee()
    {
        QFETCH(QString, text);
        QFETCH(FeeInput, expected);
        QCOMPARE(DealRules::parseFee(text), expected);
    }

    // `money` is the text for display and `field` the one for editing. Display shows either no
    // decimals or exactly two, while the field carries no currency sign and drops trailing zeros:
    // 1500.5 gives "$1,500.50" and "1,500.5".
    void money_data()
    {
        QTest::addColumn<double>("amount");
        QTest::addColumn<DealCurrency>("currency");
        QTest::addColumn<QString>("money");
        QTest::addColumn<QString>("field");
        QTest::newRow("usd whole") << 1500.0 << DealCurrency::Usd << "$1,500"
                                   << "1,500";
        QTest::newRow("usd cents") << 1500.5 << DealCurrency::Usd << "$1,500.50"
                                   << "1,500.5";
        QTest::newRow("usd zero") << 0.0 << DealCurrency::Usd << "$0"
                                  << "0";
        QTest::newRow("inr lakh") << 150000.0 << DealCurrency::Inr << QStringLiteral(u"₹1,50,000") << "1,50,000";
        QTest::newRow("inr cents") << 150000.5 << DealCurrency::Inr << QStringLiteral(u"₹1,50,000.50") << "1,50,000.5";
        // Indian grouping sets off the last three digits and then goes on in pairs. The twelve
        // digits here split into 9, four pairs of 99 and a closing 999.
        QTest::newRow("inr largest") << 999999999999.99 << DealCurrency::Inr << QStringLiteral(u"₹9,99,99,99,99,999.99")
                                     << "9,99,99,99,99,999.99";
        QTest::newRow("inr field") << 1234567.8 << DealCurrency::Inr << QStringLiteral(u"₹12,34,567.80")
                                   << "12,34,567.8";
        // The same amount as in the row above, so the different grouping can come from the
        // currency alone.
        QTest::newRow("usd field") << 1234567.8 << DealCurrency::Usd << "$1,234,567.80"
                                   << "1,234,567.8";
    }
    void money()
    {
        QFETCH(double, amount);
        QFETCH(DealCurrency, currency);
        QFETCH(QString, money);
        QFETCH(QString, field);
        QCOMPARE(DealRules::formatMoney(amount, currency), money);
        QCOMPARE(DealRules::feeFieldValue(amount, currency), field);
        // Closes the circle: the text put into the edit field must parse back to the amount it was
        // made from, or saving an untouched field would change the fee.
        QCOMPARE(DealRules::parseFee(field), FeeInput::of(amount));
    }

    // A missing amount leaves the field empty, whereas an amount of 0 is written as "0".
    void feeFieldOfNoAmount() { QCOMPARE(DealRules::feeFieldValue(std::nullopt, DealCurrency::Usd), QString()); }

    void deadlines()
    {
        using Kind = DealDeadline::Kind;
        // Two of these must not show up: "Done" is finished, and "Bad day" falls on a day that
        // does not exist. "Done" would otherwise come first in the sorted list.
        const QList<DealDeliverable> deliverables{
            deliverable("Reel", QStringLiteral("2024-03-10")), deliverable("Done", QStringLiteral("2024-03-01"), true),
            deliverable("Bad day", QStringLiteral("2024-02-30")), deliverable("Story", QStringLiteral("2024-03-05"))};
        // The second argument is the day of the draft and the third the day of publishing. By date
        // this gives Story on the 5th, "Goes live" on the 8th, the draft and Reel on the 10th, and
        // the payment on the 20th. On the shared day the draft stands before the deliverable.
        const QList<DealDeadline> list
            = DealRules::deadlines(deliverables, QStringLiteral("2024-03-10"), QStringLiteral("2024-03-08"),
                                   DealChipInfo::Payment(DealPaymentStatus::Invoiced, QStringLiteral("2024-03-20")));
        QCOMPARE(labels(list), (QStringList{"Story", "Goes live", "Draft to brand", "Reel", "Payment due"}));
        QCOMPARE(list[2].kind, Kind::Draft);
        QCOMPARE(list[4].kind, Kind::Payment);
        // `deadlines` is not told what day it is, so it leaves the overdue flag false; `next`
        // works it out.
        QVERIFY(std::none_of(list.begin(), list.end(), [](const DealDeadline &d) { return d.overdue; }));

        // Once paid, a payment is no deadline any more, even though its day is still set.
        const QList<DealDeadline> paid = DealRules::deadlines(
            {}, {}, {}, DealChipInfo::Payment(DealPaymentStatus::Paid, QStringLiteral("2024-03-20")));
        QVERIFY(paid.isEmpty());

        // The overload for a chip takes its days from the chip's own fields; those left unset add
        // no entry.
        DealChipInfo chip;
        chip.publishOn = QStringLiteral("2024-03-08");
        QCOMPARE(labels(DealRules::deadlines(chip)), QStringList{"Goes live"});
        QCOMPARE(fromRaw<DealDeadline::Kind>(u"publish"), Kind::Publish);
    }

    void next()
    {
        // The entry carries `overdue` as false in both calls, so the true in the second can only
        // come from `next` comparing its day with today. The due day itself is still on time;
        // lateness starts the day after. An empty list gives no value.
        const QList<DealDeadline> list{{DealDeadline::Kind::Publish, "Goes live", "2024-03-07", false}};
        QVERIFY(!DealRules::next(list, "2024-03-07")->overdue);
        QVERIFY(DealRules::next(list, "2024-03-08")->overdue);
        QVERIFY(!DealRules::next({}, "2024-03-08"));
    }

    // The wording follows from the days between `today` and `key`: negative is late, 0 and 1 have
    // their own words, and a longer wait is counted until the date itself takes over.
    void relativeDate_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("today");
        QTest::addColumn<QString>("expected");
        QTest::newRow("today") << "2024-03-07"
                               << "2024-03-07"
                               << "Today";
        QTest::newRow("tomorrow") << "2024-03-07"
                                  << "2024-03-06"
                                  << "Tomorrow";
        // One day late takes the singular; from two on it is "days".
        QTest::newRow("a day late") << "2024-03-07"
                                    << "2024-03-08"
                                    << "1 day late";
        QTest::newRow("days late") << "2024-03-07"
                                   << "2024-03-09"
                                   << "2 days late";
        QTest::newRow("in days") << "2024-03-10"
                                 << "2024-03-07"
                                 << "In 3 days";
        QTest::newRow("in six days") << "2024-03-13"
                                     << "2024-03-07"
                                     << "In 6 days";
        // Seven days ahead is the first distance shown as a date; six, in the row above, is still
        // counted.
        QTest::newRow("same year") << "2024-03-14"
                                   << "2024-03-07"
                                   << "14 Mar";
        // September is shortened to four letters, not to three like "Mar", so a plain three-letter
        // month format would fail here.
        QTest::newRow("september") << "2024-09-14"
                                   << "2024-03-07"
                                   << "14 Sept";
        // The year is added because it differs from that of today, although the day is only 13
        // days away.
        QTest::newRow("next year") << "2025-01-02"
                                   << "2024-12-20"
                                   << "2 Jan 2025";
        // A key that is no date comes back unchanged, and so does a valid key when today cannot be
        // read, as in the next row.
        QTest::newRow("not a day") << "soon"
                                   << "2024-03-07"
                                   << "soon";
        QTest::newRow("today not a day") << "2024-03-07"
                                         << ""
                                         << "2024-03-07";
    }
    void relativeDate()
    {
        QFETCH(QString, key);
        QFETCH(QString, today);
        QFETCH(QString, expected);
        QCOMPARE(DealRules::relativeDate(key, today), expected);
    }

    void invoiceLine()
    {
        // The blank deliverable must not leave an empty place between commas, and the double space
        // in "3  Stories" shrinks to one.
        QCOMPARE(DealRules::invoiceLine("Spring haul", "Acme",
                                        {deliverable("1 Reel"), deliverable(" "), deliverable("3  Stories")}),
                 QStringLiteral("Spring haul (Acme sponsorship): 1 Reel, 3 Stories"));
        // With a blank title the brand moves to the front, and brackets and colon go as well.
        QCOMPARE(DealRules::invoiceLine(" \n", "Acme", {}), QStringLiteral("Acme sponsorship"));
    }

    // The rows vary the base address too: a slash at its end must not be doubled, and a path it
    // already has, such as "/app", stays in front.
    void invoicePrefillURL_data()
    {
        QTest::addColumn<QString>("base");
        QTest::addColumn<QString>("brand");
        QTest::addColumn<std::optional<double>>("fee");
        QTest::addColumn<QString>("expected");
        const QString path = QStringLiteral("https://olvar.app/dashboard/invoice/new/edit");
        QTest::newRow("example") << "https://olvar.app"
                                 << "Acme & Co" << std::optional(1500.0)
                                 << path
                + "?from=planner&client_name=Acme%20%26%20Co&item=1%20Reel&rate=1500&currency=INR";
        QTest::newRow("fraction fee") << "https://olvar.app/"
                                      << "Acme" << std::optional(1500.5)
                                      << path + "?from=planner&client_name=Acme&item=1%20Reel&rate=1500.5&currency=INR";
        // A fee of zero is left out like a missing one, so no `rate=0` reaches the form, and a
        // brand of spaces counts as no brand.
        QTest::newRow("zero fee, blank brand")
            << "https://olvar.app"
            << "   " << std::optional(0.0) << path + "?from=planner&item=1%20Reel&currency=INR";
        // The plus sign has to be written as %2B, since form decoding reads a bare "+" as a space
        // and would turn the brand into "A B=C".
        QTest::newRow("no fee, plus sign") << "https://olvar.app/app"
                                           << "A+B=C" << std::optional<double>()
                                           << "https://olvar.app/app/dashboard/invoice/new/edit"
                                              "?from=planner&client_name=A%2BB%3DC&item=1%20Reel&currency=INR";
    }
    void invoicePrefillURL()
    {
        QFETCH(QString, base);
        QFETCH(QString, brand);
        QFETCH(std::optional<double>, fee);
        QFETCH(QString, expected);
        const std::optional<QUrl> url = DealRules::invoicePrefillURL(QUrl(base), brand, std::nullopt,
                                                                     QStringLiteral("1 Reel"), fee, DealCurrency::Inr);
        QVERIFY(url);
        // The fully encoded form is needed for the comparison; the default of `toString` shows
        // some escapes decoded, such as %20 as a space.
        QCOMPARE(url->toString(QUrl::FullyEncoded), expected);
    }

    // The table above passes no email, so this covers it: spaces around the address are trimmed
    // and "@" is escaped. Empty brand and item and the missing fee leave no parameters behind,
    // while `from` and `currency` remain.
    void invoicePrefillURLWithEmail()
    {
        const auto url = DealRules::invoicePrefillURL(QUrl("https://olvar.app"), "", QStringLiteral(" a@b.co "), "",
                                                      std::nullopt, DealCurrency::Usd);
        QCOMPARE(url->query(QUrl::FullyEncoded), QStringLiteral("from=planner&client_email=a%40b.co&currency=USD"));
    }

    // The rows fix an order of precedence: a known code decides first, then a known hint, and the
    // caller's fallback comes last.
    void errorMessage_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("hint");
        QTest::addColumn<QString>("expected");
        const QString fixed = QStringLiteral("planner_deal_card_fixed");
        QTest::newRow("permission") << "42501" << fixed << QStringLiteral(u"You don’t have permission to change this.");
        // The hint alone would give "A sponsorship stays on its card.", so this row fails if the
        // hint is looked at first. With the unknown code XX000 further down, the hint does win.
        QTest::newRow("duplicate beats hint")
            << "23505" << fixed << "This card already has a sponsorship. Reopen the card to see it.";
        QTest::newRow("missing deal") << "23503" << QString() << "Add the sponsorship first, then the fee.";
        QTest::newRow("check") << "23514" << QString() << "Something in the sponsorship is too long or not valid.";
        QTest::newRow("no table") << "42P01" << QString()
                                  << QStringLiteral(
                                         u"Sponsorships aren’t available yet. Try again after the next update.");
        QTest::newRow("no table, api") << "PGRST205" << fixed
                                       << QStringLiteral(
                                              u"Sponsorships aren’t available yet. Try again after the next update.");
        QTest::newRow("hint only") << QString() << fixed << "A sponsorship stays on its card.";
        QTest::newRow("unknown code with hint") << "XX000" << fixed << "A sponsorship stays on its card.";
        QTest::newRow("unknown code") << "22001" << QString() << "Fallback.";
    }
    void errorMessage()
    {
        QFETCH(QString, code);
        QFETCH(QString, hint);
        QFETCH(QString, expected);
        QCOMPARE(DealRules::errorMessage(opt(code), opt(hint), QStringLiteral("Fallback.")), expected);
        // `isMissingSchema` has to be true for exactly the two codes that share the "aren’t
        // available yet" message, and false for an absent code.
        QCOMPARE(DealRules::isMissingSchema(opt(code)), code == u"42P01" || code == u"PGRST205");
    }
};

// Starts a QCoreApplication without any GUI, so the test also runs on a machine without a display.
QTEST_GUILESS_MAIN(TestDealRules)
#include "tst_dealrules.moc"
