/*
 * Checks how deal, payment and chip records are read from JSON rows, and how deals and payments
 * are written back. Reading is mostly lenient: members of the wrong kind fall back to a default or
 * to nothing, but a missing key value such as a non-text card_id throws Json::DecodeError. The
 * chip combines a deal with its payment, either from nested JSON or from the two records. Several
 * tests decode and then encode again, since leniency on reading decides what a later write stores.
 */
#include "OlvarCore/Model/CardDeal.h"
#include "OlvarCore/Model/CardDealPayment.h"
#include "OlvarCore/Model/DealChipInfo.h"
#include "OlvarCore/Model/LooseDecimal.h"

#include <QTest>

namespace {
// Encodes a record and returns its JSON object, so that tests can look at single members. A value
// that is not an object would give an empty one.
QJsonObject written(const auto &record)
{
    return Json::encodeValue(record).toObject();
}
} // namespace

class TestDealRecords : public QObject
{
    Q_OBJECT

private slots:
    void looseCurrencyAndStatus_data()
    {
        // A null QString marks the row without text; the test turns it into nullopt before calling
        // the loose readers.
        QTest::addColumn<QString>("text"); // null: no text
        QTest::addColumn<DealCurrency>("currency");
        QTest::addColumn<DealPaymentStatus>("status");
        QTest::newRow("none") << QString() << DealCurrency::Inr << DealPaymentStatus::NotInvoiced;
        QTest::newRow("usd lower") << "usd" << DealCurrency::Usd << DealPaymentStatus::NotInvoiced;
        // Currency ignores case and surrounding blanks, including tabs and no-break spaces, but
        // not line breaks, as the "USD\n" row shows.
        QTest::newRow("usd padded") << QStringLiteral(u" Usd\u00A0\t") << DealCurrency::Usd
                                    << DealPaymentStatus::NotInvoiced;
        QTest::newRow("usd inner space") << "US D" << DealCurrency::Inr << DealPaymentStatus::NotInvoiced;
        QTest::newRow("usd line break") << "USD\n" << DealCurrency::Inr << DealPaymentStatus::NotInvoiced;
        QTest::newRow("paid") << "paid" << DealCurrency::Inr << DealPaymentStatus::Paid;
        // Status is matched exactly, without trimming or case folding, so "Paid" and " paid" both
        // fall back to not invoiced.
        QTest::newRow("Paid") << "Paid" << DealCurrency::Inr << DealPaymentStatus::NotInvoiced;
        QTest::newRow("paid padded") << " paid" << DealCurrency::Inr << DealPaymentStatus::NotInvoiced;
        QTest::newRow("invoiced") << "invoiced" << DealCurrency::Inr << DealPaymentStatus::Invoiced;
    }
    void looseCurrencyAndStatus()
    {
        QFETCH(QString, text);
        QFETCH(DealCurrency, currency);
        QFETCH(DealPaymentStatus, status);
        const std::optional<QString> value = text.isNull() ? std::nullopt : std::optional(text);
        QCOMPARE(dealCurrencyFromLoose(value), currency);
        QCOMPARE(dealPaymentStatusFromLoose(value), status);
    }

    // Decoding the enums directly is strict: "usd" and "Paid", which the loose readers map to
    // something, throw here.
    void strictCurrencyReading()
    {
        QCOMPARE(Json::decode<DealCurrency>(R"("USD")"), DealCurrency::Usd);
        QVERIFY_THROWS_EXCEPTION(Json::DecodeError, Json::decode<DealCurrency>(R"("usd")"));
        QVERIFY_THROWS_EXCEPTION(Json::DecodeError, Json::decode<DealPaymentStatus>(R"("Paid")"));
        QCOMPARE(label(DealCurrency::Inr), QStringLiteral(u"INR (₹)"));
        QCOMPARE(label(DealPaymentStatus::NotInvoiced), QStringLiteral("Not invoiced"));
    }

    void dealWithOnlyCardId()
    {
        // Members of the wrong kind, here a number as brand name and as date, are treated as if
        // absent and do not fail the row.
        const auto deal = Json::decode<CardDeal>(R"({"card_id":"c","brand_name":5,"draft_due_on":20240101})");
        QCOMPARE(deal, CardDeal("c", {}, {}, {}, {}, {}, {}, {}, {}));
        // Text members and the deliverables list are written even when empty, while dates without
        // a value are left out. QJsonObject returns its keys sorted, which fixes the order of this
        // list.
        QCOMPARE(written(deal).keys(),
                 (QStringList{"brand_name", "card_id", "contact_email", "contact_name", "contact_phone", "deliverables",
                              "notes"}));
        QCOMPARE(written(deal).value("deliverables"), QJsonValue(QJsonArray()));
        // The card id is the one member that must be present as text, since there is no default
        // for it.
        QVERIFY_THROWS_EXCEPTION(Json::DecodeError, Json::decode<CardDeal>(R"({"card_id":1})"));
        QVERIFY_THROWS_EXCEPTION(Json::DecodeError, Json::decode<CardDeal>(R"([])"));
    }

    void deliverablesReadLenientlyAndWriteBackWhole()
    {
        const auto deal = Json::decode<CardDeal>(R"({"card_id":"c","deliverables":[
            {"title":"1 Reel","due_on":"2024-03-07","done":true,"note":"n"},
            {"due_on":"2024-03-07"}, "bare", {}, {"title":"","done":1,"due_on":7}]})");
        // Of the five elements only the first and the last have a title that is text. An empty
        // title counts; a missing one, a bare string or an empty object drops just that element.
        QCOMPARE(deal.deliverables.size(), 2);
        const DealDeliverable &first = deal.deliverables[0];
        QCOMPARE(first.title, QStringLiteral("1 Reel"));
        QCOMPARE(first.dueOn, QStringLiteral("2024-03-07"));
        QVERIFY(first.done);
        // Members the type does not know are kept in extra, so writing the list back does not lose
        // what another client stored.
        QCOMPARE(first.extra.keys(), QStringList{"note"});
        const DealDeliverable &last = deal.deliverables[1];
        QCOMPARE(last.title, QString());
        QVERIFY(!last.dueOn);
        // Only a JSON true marks a deliverable as done; the number 1 does not.
        QVERIFY(!last.done);

        const QJsonArray array = written(deal).value("deliverables").toArray();
        QCOMPARE(array.at(0).toObject(),
                 QJsonObject({{"title", "1 Reel"}, {"due_on", "2024-03-07"}, {"done", true}, {"note", "n"}}));
        // Inside a deliverable a missing date is written as an explicit null, unlike the dates of
        // the deal itself, which are left out.
        QCOMPARE(array.at(1).toObject(), QJsonObject({{"title", ""}, {"due_on", QJsonValue::Null}, {"done", false}}));
    }

    void deliverablesThatAreNotAnArray()
    {
        QVERIFY(Json::decode<CardDeal>(R"({"card_id":"c","deliverables":{"title":"x"}})").deliverables.isEmpty());
        QVERIFY(Json::decode<CardDeal>(R"({"card_id":"c","deliverables":"x"})").deliverables.isEmpty());
    }

    // On its own, a deliverable without a text title throws; it is the list in CardDeal that skips
    // such elements.
    void deliverableOnItsOwn()
    {
        for (const QByteArray &json : {QByteArray("{}"), QByteArray(R"({"title":3})")}) {
            try {
                Json::decode<DealDeliverable>(json);
                QFAIL("read a deliverable without a title");
            } catch (const Json::DecodeError &e) {
                QCOMPARE(e.kind(), Json::DecodeError::Kind::DataCorrupted);
                QCOMPARE(e.description(), QStringLiteral("deliverable without a title"));
            }
        }
        QVERIFY_THROWS_EXCEPTION(Json::DecodeError, Json::decode<DealDeliverable>(R"("x")"));
        const QByteArray json = R"({"title":"a","id":"other-client"})";
        const auto a = Json::decode<DealDeliverable>(json);
        const auto b = Json::decode<DealDeliverable>(json);
        // The id is made anew on each decode and not taken from the JSON, so two reads of the same
        // text differ in it.
        QVERIFY(a.id != b.id);
        // Equality leaves the id out, and the hash must do the same, because equal values have to
        // hash equally.
        QCOMPARE(a, b);
        QCOMPARE(qHash(a), qHash(b));
    }

    void feeAmount_data()
    {
        QTest::addColumn<QByteArray>("member");
        QTest::addColumn<std::optional<double>>("fee");
        QTest::newRow("number") << QByteArray("1500") << std::optional(1500.0);
        // Text is trimmed and then read as a number, so " 1500.50 " gives 1500.5.
        QTest::newRow("padded text") << QByteArray(R"(" 1500.50 ")") << std::optional(1500.5);
        // Group separators are not accepted; "1,500" gives no fee rather than 1 or 1500.
        QTest::newRow("grouped text") << QByteArray(R"("1,500")") << std::optional<double>();
        QTest::newRow("exponent text") << QByteArray(R"("1e3")") << std::optional(1000.0);
        QTest::newRow("leading line break") << QByteArray(R"("\n5")") << std::optional<double>();
        // The text overflows a double to infinity. Only finite amounts count, and JSON could not
        // hold an infinite one.
        QTest::newRow("infinite text") << QByteArray(R"("1e999")") << std::optional<double>();
        QTest::newRow("nan text") << QByteArray(R"("nan")") << std::optional<double>();
        QTest::newRow("words") << QByteArray(R"("lots")") << std::optional<double>();
        QTest::newRow("bool") << QByteArray("true") << std::optional<double>();
        QTest::newRow("object") << QByteArray("{}") << std::optional<double>();
        QTest::newRow("null") << QByteArray("null") << std::optional<double>();
    }
    void feeAmount()
    {
        QFETCH(QByteArray, member);
        QFETCH(std::optional<double>, fee);
        // The member is pasted in as raw JSON, so rows can hold numbers, quoted text, objects or
        // null.
        const auto payment = Json::decode<CardDealPayment>(R"({"card_id":"c","fee_amount":)" + member + "}");
        QCOMPARE(payment.feeAmount, fee);
        // A payment without a fee leaves the member out of the written row altogether.
        QCOMPARE(written(payment).contains("fee_amount"), fee.has_value());
    }

    void paymentRow()
    {
        const auto payment = Json::decode<CardDealPayment>(
            R"({"card_id":"c","currency":" usd ","payment_status":"Paid","payment_due_on":"2024-04-01"})");
        QCOMPARE(payment,
                 CardDealPayment("c", std::nullopt, DealCurrency::Usd, DealPaymentStatus::NotInvoiced,
                                 QStringLiteral("2024-04-01")));
        const QJsonObject row = written(payment);
        QCOMPARE(row.value("currency"), QJsonValue("USD"));
        // The unmatched "Paid" was replaced by the default on reading, so writing the row back
        // stores not_invoiced and the original text is gone.
        QCOMPARE(row.value("payment_status"), QJsonValue("not_invoiced"));
        QCOMPARE(Json::decode<CardDealPayment>(R"({"card_id":"c","currency":null})").currency, DealCurrency::Inr);
    }

    void chipPayment_data()
    {
        QTest::addColumn<QByteArray>("member");
        QTest::addColumn<std::optional<DealChipInfo::Payment>>("payment");
        const std::optional invoiced = DealChipInfo::Payment(DealPaymentStatus::Invoiced, QStringLiteral("2024-05-01"));
        QTest::newRow("object") << QByteArray(R"({"payment_status":"invoiced","payment_due_on":"2024-05-01"})")
                                << invoiced;
        // The nested payment may come as an object or as an array around it; both give the same
        // value.
        QTest::newRow("array") << QByteArray(R"([{"payment_status":"invoiced","payment_due_on":"2024-05-01"}])")
                               << invoiced;
        QTest::newRow("empty array") << QByteArray("[]") << std::optional<DealChipInfo::Payment>();
        QTest::newRow("null") << QByteArray("null") << std::optional<DealChipInfo::Payment>();
        // An empty object is still a payment, with the default status and no due date, whereas
        // null and an empty array mean there is none.
        QTest::newRow("empty object") << QByteArray("{}")
                                      << std::optional(DealChipInfo::Payment(DealPaymentStatus::NotInvoiced, {}));
        QTest::newRow("array of text") << QByteArray(R"(["paid"])") << std::optional<DealChipInfo::Payment>();
        // A status that is not text voids the payment as a whole instead of falling back to not
        // invoiced.
        QTest::newRow("bad member") << QByteArray(R"({"payment_status":3})") << std::optional<DealChipInfo::Payment>();
    }
    void chipPayment()
    {
        QFETCH(QByteArray, member);
        QFETCH(std::optional<DealChipInfo::Payment>, payment);
        const auto chip = Json::decode<DealChipInfo>(R"({"card_id":"c","brand_name":"Acme","payment":)" + member + "}");
        QCOMPARE(chip.payment, payment);
        // A payment that cannot be read must not take the rest of the chip with it, so the brand
        // name is checked in every row.
        QCOMPARE(chip.brandName, QStringLiteral("Acme"));
    }

    void chipFromDeal()
    {
        const CardDeal deal("c", "Acme", {}, {}, {}, {}, QStringLiteral("2024-01-01"), QStringLiteral("2024-01-05"),
                            {});
        // Without a payment record the chip has no payment at all, not one filled with defaults.
        QVERIFY(!DealChipInfo(deal, std::nullopt).payment);
        const CardDealPayment payment("c", 10.0, DealCurrency::Usd, DealPaymentStatus::Paid,
                                      QStringLiteral("2024-02-01"));
        const DealChipInfo chip(deal, payment);
        QCOMPARE(chip.payment, DealChipInfo::Payment(DealPaymentStatus::Paid, QStringLiteral("2024-02-01")));
        // The deal has two different dates, so picking the wrong one for publishOn would show.
        QCOMPARE(chip.publishOn, QStringLiteral("2024-01-05"));
    }
};

QTEST_GUILESS_MAIN(TestDealRecords)
#include "tst_dealrecords.moc"
