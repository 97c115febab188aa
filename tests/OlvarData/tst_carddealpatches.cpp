#include "OlvarData/CardChecklist/BackendJSON.h"
#include "OlvarData/CardDeals/CardDealsRepository.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

#include <limits>

namespace {
QByteArray text(const QJsonObject &object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}
} // namespace

class TestCardDealPatches : public QObject
{
    Q_OBJECT

private slots:
    void dealPatchesCarryOnlyWhatChanges()
    {
        CardDealsRepository::DealPatch patch;
        QCOMPARE(text(patch.json()), QByteArray("{}"));
        patch.draftDueOn = FieldUpdate<QString>::clear();
        patch.publishOn = FieldUpdate<QString>::set("2031-05-01");
        patch.contactEmail.emplace("jo@acme.test");
        QCOMPARE(text(patch.json()),
                 QByteArray(R"({"contact_email":"jo@acme.test","draft_due_on":null,"publish_on":"2031-05-01"})"));

        patch = {};
        patch.deliverables.emplace(
            QList<DealDeliverable>{DealDeliverable("Reel", std::nullopt, true,
                                                   {{"count", JSONValue::fromNumber(3.0)},
                                                    {"share", JSONValue::fromNumber(2.5)},
                                                    {"reach", JSONValue::fromNumber(1e16)},
                                                    {"nested", JSONValue::fromArray({JSONValue::fromNumber(4.0)})}})});
        const QJsonObject item = patch.json().value("deliverables").toArray().first().toObject();
        QVERIFY(item.value("count").toVariant().typeId() == QMetaType::LongLong);
        QCOMPARE(item.value("count").toInteger(), 3);
        QCOMPARE(item.value("share").toDouble(), 2.5);
        QVERIFY(item.value("reach").toVariant().typeId() == QMetaType::Double);
        QVERIFY(item.value("nested").toArray().first().toVariant().typeId() == QMetaType::LongLong);
        QCOMPARE(item.value("title").toString(), QStringLiteral("Reel"));
        QVERIFY(item.value("due_on").isNull());
        QCOMPARE(item.value("done").toBool(), true);
    }

    void paymentPatchesCarryOnlyWhatChanges()
    {
        CardDealsRepository::PaymentPatch patch;
        QCOMPARE(text(patch.json()), QByteArray("{}"));
        patch.feeAmount = FieldUpdate<double>::set(1500);
        patch.currency = DealCurrency::Usd;
        patch.paymentStatus = DealPaymentStatus::NotInvoiced;
        patch.paymentDueOn = FieldUpdate<QString>::clear();
        QCOMPARE(text(patch.json()),
                 QByteArray(
                     R"({"currency":"USD","fee_amount":1500,"payment_due_on":null,"payment_status":"not_invoiced"})"));
        patch = {};
        patch.feeAmount = FieldUpdate<double>::clear();
        QCOMPARE(text(patch.json()), QByteArray(R"({"fee_amount":null})"));
    }

    void numbersOutsideWholeRangeStayDoubles()
    {
        QVERIFY(BackendJSON::from(JSONValue::fromNumber(-4.0)).toVariant().typeId() == QMetaType::LongLong);
        QVERIFY(BackendJSON::from(JSONValue::fromNumber(std::numeric_limits<double>::infinity())).isDouble());
        QVERIFY(BackendJSON::from(JSONValue::fromNumber(std::numeric_limits<double>::quiet_NaN())).isDouble());
        QCOMPARE(BackendJSON::templateItems({}), QJsonArray());
    }
};

QTEST_GUILESS_MAIN(TestCardDealPatches)
#include "tst_carddealpatches.moc"
