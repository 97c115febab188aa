/*
 * Tests how planner boards and their pipeline stages are read from JSON and written back. Complete
 * sample rows serve as the base; table-driven tests change one field and state whether decoding
 * still succeeds, while the others check defaults, the keys written and the round trip. A stage
 * appears in two forms with different rules: an entry inside the board's settings, and a row of
 * its own.
 */
#include "OlvarCore/Model/PlannerBoard.h"

#include "RecordTestSupport.h"

#include <QTest>

using namespace RecordTest;

namespace {
// A complete board with its optional parts filled in. It is parsed once and shared by reference,
// so tests change a copy through edited() and leave this one as it is.
const QJsonObject &boardRow()
{
    // The second pipeline entry has no label or colour on purpose, so decoding the board also
    // exercises the defaults of an entry.
    static const QJsonObject row
        = object("{'id': 'b1', 'user_id': 'u1', 'organization_id': 'o1', 'title': 'Main',"
                 "'description': 'd', 'columns_order': ['idea', 'review'],"
                 "'settings': {'default_platform': 'tiktok', 'default_content_type': 'reel',"
                 "  'custom_tags': ['x'], 'view_preference': 'table',"
                 "  'pipeline': [{'key': 'idea', 'label': 'Ideas', 'colorKey': 'amber'},"
                 "               {'key': 'review', 'builtin': false, 'visible': false}]},"
                 "'created_at': '2026-01-01T00:00:00Z', 'updated_at': '2026-01-02T00:00:00Z'}");
    return row;
}

// A complete stage row, with values that differ from the defaults: position 3 and not 0, visible
// false and not true, builtin true and not false. A field lost in decoding would thus show up.
const QJsonObject &stageRow()
{
    static const QJsonObject row = object("{'id': 's1', 'board_id': 'b1', 'key': 'review', 'label': 'Review',"
                                          "'color_key': 'teal', 'icon': 'eye', 'position': 3, 'visible': false,"
                                          "'builtin': true}");
    return row;
}
} // namespace

class TestPlannerBoard : public QObject
{
    Q_OBJECT

private slots:
    // A settings entry needs no key at all: whatever is absent, null or, for the stage key, empty
    // gets a start value.
    void overrideDefaults()
    {
        const auto stage = Json::decodeValue<PipelineStageOverride>(QJsonObject());
        // In order: key, label, colour, icon, the built-in flag and visibility. Icon and flag stay
        // unset instead of getting a value, which isBuiltin() and the encoding depend on.
        QCOMPARE(stage, PipelineStageOverride(CardStatus("other"), "", "stone", std::nullopt, std::nullopt, true));

        const auto nulls = Json::decodeValue<PipelineStageOverride>(
            object("{'key': null, 'label': null, 'colorKey': null, 'icon': null, 'builtin': null, 'visible': null}"));
        QCOMPARE(nulls, stage);

        // An empty key would name no stage, so it counts as missing.
        QCOMPARE(Json::decodeValue<PipelineStageOverride>(object("{'key': ''}")).key, CardStatus("other"));
        // Only the camelCase key counts inside the settings.
        QCOMPARE(Json::decodeValue<PipelineStageOverride>(object("{'color_key': 'teal'}")).colorKey, "stone");
    }

    // Defaults stand in for absent values, not for wrong ones. A number is not turned into text,
    // nor a text such as 'true' into a flag.
    void overrideWrongTypesFail_data()
    {
        QTest::addColumn<QString>("json");
        QTest::newRow("number label") << "{'label': 3}";
        QTest::newRow("text visible") << "{'visible': 'yes'}";
        QTest::newRow("number key") << "{'key': 1}";
        QTest::newRow("text builtin") << "{'builtin': 'true'}";
    }
    void overrideWrongTypesFail()
    {
        QFETCH(QString, json);
        // The temporary byte array lives until the end of this full expression, so the pointer
        // stays valid while object() reads it.
        QVERIFY(!decodes<PipelineStageOverride>(object(json.toUtf8().constData())));
    }

    // A flag that is set decides by itself, whatever the key. Without one the key decides, by
    // exact letter case: 'idea' is built in, 'Idea', 'review' and 'archived' are not.
    void overrideIsBuiltin_data()
    {
        QTest::addColumn<QString>("json");
        QTest::addColumn<bool>("builtin");
        QTest::newRow("built-in key, no flag") << "{'key': 'idea'}" << true;
        QTest::newRow("built-in key, flag false") << "{'key': 'idea', 'builtin': false}" << false;
        QTest::newRow("archived, no flag") << "{'key': 'archived'}" << false;
        QTest::newRow("custom key, flag true") << "{'key': 'review', 'builtin': true}" << true;
        QTest::newRow("custom key, no flag") << "{'key': 'review'}" << false;
        QTest::newRow("built-in key in other case") << "{'key': 'Idea'}" << false;
    }
    void overrideIsBuiltin()
    {
        QFETCH(QString, json);
        QFETCH(bool, builtin);
        const auto stage = Json::decodeValue<PipelineStageOverride>(object(json.toUtf8().constData()));
        QCOMPARE(stage.isBuiltin(), builtin);
        // The identity is the raw key, so two entries with the same key have the same id.
        QCOMPARE(stage.id(), stage.key.rawValue);
    }

    void overrideEncoding()
    {
        const PipelineStageOverride bare(CardStatus("idea"), "Ideas", "stone", std::nullopt, std::nullopt, true);
        // Unset values leave no key behind, not even a null.
        QCOMPARE(keys(encoded(bare)), keySet({"key", "label", "visible", "colorKey"}));
        const PipelineStageOverride full(CardStatus("x"), "X", "teal", QString("star"), false, false);
        // The flag is false here and still written. Dropping it would change the meaning for a
        // built-in key, which counts as built in when no flag is given.
        QCOMPARE(keys(encoded(full)), keySet({"key", "label", "visible", "colorKey", "icon", "builtin"}));
        QCOMPARE(Json::decodeValue<PipelineStageOverride>(encoded(full)), full);
    }

    void stageRowDecoding_data()
    {
        // The columns are the field to change, its new value and whether decoding must succeed.
        // The value missing takes the field out, while an empty QJsonValue sets it to null.
        addEditColumns();
        QTest::newRow("complete") << "id" << QJsonValue("s1") << true;
        QTest::newRow("missing id") << "id" << missing << false;
        QTest::newRow("null board_id") << "board_id" << QJsonValue() << false;
        // Numbers and flags are taken strictly: the text "3" is no position, and the number 1 is
        // not true.
        QTest::newRow("position as text") << "position" << QJsonValue("3") << false;
        QTest::newRow("visible as number") << "visible" << QJsonValue(1) << false;
    }
    void stageRowDecoding() { verifyEdit<PipelineStageRow>(stageRow()); }

    void stageRowDefaultsAndEncoding()
    {
        // Just the two ids are given, and the other fields fall back to start values.
        const auto bare = Json::decodeValue<PipelineStageRow>(object("{'id': 's1', 'board_id': 'b1'}"));
        QCOMPARE(bare.key, CardStatus("")); // not "other", unlike the settings entries
        QCOMPARE(bare.label, "");
        QCOMPARE(bare.colorKey, "stone");
        QCOMPARE(bare.icon, std::nullopt);
        QCOMPARE(bare.position, 0);
        QCOMPARE(bare.visible, true);
        QCOMPARE(bare.builtin, false);
        // The icon is the one field left out, because it is unset. The flag is a plain bool here
        // and is written even when false, unlike in a settings entry. The colour goes by color_key
        // in this form.
        QCOMPARE(keys(encoded(bare)),
                 keySet({"id", "label", "position", "visible", "builtin", "board_id", "color_key", "key"}));

        const auto full = Json::decodeValue<PipelineStageRow>(stageRow());
        QCOMPARE(full.colorKey, "teal");
        QCOMPARE(Json::decodeValue<PipelineStageRow>(encoded(full)), full);
    }

    void boardDecoding_data()
    {
        addEditColumns();
        QTest::newRow("complete") << "id" << QJsonValue("b1") << true;
        QTest::newRow("missing title") << "title" << missing << false;
        QTest::newRow("null updated_at") << "updated_at" << QJsonValue() << false;
        // Settings may be absent or null, but what is there must be right. A text that happens to
        // hold "{}" is not parsed as an object.
        QTest::newRow("missing settings") << "settings" << missing << true;
        QTest::newRow("null settings") << "settings" << QJsonValue() << true;
        QTest::newRow("settings not an object") << "settings" << QJsonValue("{}") << false;
        QTest::newRow("column of wrong type") << "columns_order" << QJsonValue(QJsonArray{"idea", 2}) << false;
        // One unknown value deep in the settings makes the whole board fail. It is neither skipped
        // nor replaced by a default.
        QTest::newRow("unknown platform in settings")
            << "settings" << QJsonValue(object("{'default_platform': 'myspace'}")) << false;
        QTest::newRow("unknown view in settings")
            << "settings" << QJsonValue(object("{'view_preference': 'grid'}")) << false;
        // The first entry is good and the second is not, so a list does not decode in part.
        QTest::newRow("bad pipeline entry")
            << "settings" << QJsonValue(object("{'pipeline': [{'key': 'idea'}, {'visible': 'no'}]}")) << false;
    }
    void boardDecoding() { verifyEdit<PlannerBoard>(boardRow()); }

    void boardSettingsAndEncoding()
    {
        const auto board = Json::decodeValue<PlannerBoard>(boardRow());
        QVERIFY(board.settings.has_value());
        QCOMPARE(board.settings->defaultPlatform, ContentPlatform::Tiktok);
        QCOMPARE(board.settings->viewPreference, BoardViewPreference::Table);
        QCOMPARE(board.settings->pipeline->size(), 2);
        QCOMPARE(board.settings->pipeline->at(0).colorKey, "amber");
        // The entry has no label in the sample row, so the default for entries applies inside a
        // board too.
        QCOMPARE(board.settings->pipeline->at(1).label, "");
        QCOMPARE(Json::decodeValue<PlannerBoard>(encoded(board)), board);
        // Equal boards must have equal hashes, or lookups in a QHash or QSet would miss them. The
        // second board is decoded anew, so the hash has to depend on the values.
        QCOMPARE(qHash(Json::decodeValue<PlannerBoard>(encoded(board))), qHash(board));

        // Empty settings are not the same as no settings: {} decodes to a default BoardSettings
        // and is written as {} again, while null becomes an unset value whose key is left out.
        const auto emptySettings = Json::decodeValue<PlannerBoard>(edited(boardRow(), "settings", QJsonObject()));
        QCOMPARE(emptySettings.settings, BoardSettings());
        QCOMPARE(encoded(emptySettings).value("settings"), QJsonValue(QJsonObject()));

        // The second edit starts from the result of the first, so both fields are null in the row
        // that is decoded.
        QJsonObject personal = edited(boardRow(), "organization_id", QJsonValue());
        personal = edited(personal, "settings", QJsonValue());
        const auto board2 = Json::decodeValue<PlannerBoard>(personal);
        QCOMPARE(board2.organizationId, std::nullopt);
        QCOMPARE(board2.settings, std::nullopt);
        QVERIFY(!encoded(board2).contains("organization_id"));
        QVERIFY(!encoded(board2).contains("settings"));
    }
};

QTEST_GUILESS_MAIN(TestPlannerBoard)
#include "tst_plannerboard.moc"
