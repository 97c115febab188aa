/*
 * Checks how a card's status key turns into what a board shows: its label, symbol and colour, then
 * a board's list of stages, then the options of the status picker. The small helpers build boards
 * and stored entries in memory, so each test makes its own input and none relies on another having
 * run. The tables pair one input with its expected result, and the later tests build on the
 * fallbacks that the earlier ones pin down.
 */
#include "OlvarUI/Presentation/CardMeta.h"
#include "OlvarUI/Presentation/PipelineStage.h"
#include "OlvarUI/Theme/Tokens.h"

#include <QTest>

namespace {

// Lets the tests write colours as 0xRRGGBB numbers, so 0x0D9488 here is the same colour as the
// text "#0D9488".
QColor rgb(quint32 value)
{
    return HexColor::fromHex(value);
}

// Key, label and colour key go in unchecked, so a test can store blanks or an unknown colour and
// see how the stage copes.
PipelineStageOverride entry(const QString &key, const QString &label, const QString &colorKey,
                            std::optional<QString> icon = std::nullopt, bool visible = true)
{
    return PipelineStageOverride(CardStatus(key), label, colorKey, std::move(icon), std::nullopt, visible);
}

// No pipeline leaves the board's settings untouched, while an empty list still creates settings
// holding that empty list. The two are different inputs and boardStages_data tries both.
PlannerBoard boardWith(std::optional<QList<PipelineStageOverride>> pipeline,
                       std::optional<QList<QString>> columns = std::nullopt)
{
    PlannerBoard board;
    board.columnsOrder = std::move(columns);
    if (pipeline) {
        BoardSettings settings;
        settings.pipeline = std::move(pipeline);
        board.settings = settings;
    }
    return board;
}

// Keeps order and repeats, so one comparison also catches stages that are swapped, lost or
// doubled.
QStringList labels(const QList<PipelineStage> &stages)
{
    QStringList out;
    for (const auto &stage : stages)
        out << stage.label;
    return out;
}

} // namespace

// Qt Test runs a slot once for each row of the slot with the same name plus "_data". A QFETCH must
// repeat the column's name and type exactly.
class TestPipelineStages : public QObject
{
    Q_OBJECT

private slots:
    void statusPresentation_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("symbol");
        QTest::addColumn<int>("dot");
        QTest::newRow("built-in") << "script_done"
                                  << "Script done"
                                  << "checkmark.seal" << 0xD97706;
        QTest::newRow("archived") << "archived"
                                  << "Archived"
                                  << "archivebox" << 0x059669;
        // An unknown key gets the flag and the grey dot. Its label comes from the key: split at
        // underscores, each part with a capital first letter.
        QTest::newRow("custom") << "qa_review"
                                << "Qa Review"
                                << "flag" << 0xA8A29E;
        // Keys are matched with their case, so this one is expected to look like an unknown key.
        QTest::newRow("known key in another case") << "Idea"
                                                   << "Idea"
                                                   << "flag" << 0xA8A29E;
        // No part is left between the underscores, so the key itself is the label rather than a
        // blank.
        QTest::newRow("underscores only") << "___"
                                          << "___"
                                          << "flag" << 0xA8A29E;
        QTest::newRow("empty") << ""
                               << ""
                               << "flag" << 0xA8A29E;
        // Only the first letter of each part is raised; the others are not lowered.
        QTest::newRow("capitals kept") << "client_REVIEW"
                                       << "Client REVIEW"
                                       << "flag" << 0xA8A29E;
        QTest::newRow("hyphen is no separator") << "post-edit"
                                                << "Post-edit"
                                                << "flag" << 0xA8A29E;
        // The parts are "", "a", "", "b" and "". The empty ones are dropped and leave no extra
        // spaces.
        QTest::newRow("doubled underscores") << "_a__b_"
                                             << "A B"
                                             << "flag" << 0xA8A29E;
        // The capital of this first letter is two letters, so five characters become six. Raising
        // a single QChar in place would leave it as it was.
        QTest::newRow("upper case grows") << u"\u00DFtage"_qs << u"SStage"_qs << "flag" << 0xA8A29E;
    }

    void statusPresentation()
    {
        QFETCH(QString, key);
        QFETCH(QString, label);
        QFETCH(QString, symbol);
        QFETCH(int, dot);
        const CardStatus status(key);
        QCOMPARE(CardMeta::label(status), label);
        QCOMPARE(CardMeta::symbol(status), symbol);
        QCOMPARE(CardMeta::dotColor(status), rgb(dot));
    }

    void enumerations()
    {
        QCOMPARE(CardMeta::label(ContentPlatform::Twitter), QStringLiteral("X"));
        QCOMPARE(CardMeta::symbol(ContentPlatform::Twitter), QStringLiteral("at"));
        // Card priorities sit one step off the colour names: Urgent takes the high colour, High
        // the medium one, and Normal none.
        QCOMPARE(CardMeta::color(CardPriority::Urgent), OColors::priorityHigh);
        QCOMPARE(CardMeta::color(CardPriority::High), OColors::priorityMedium);
        QCOMPARE(CardMeta::color(CardPriority::Normal), OColors::priorityNone);
        QCOMPARE(CardMeta::color(TodoPriority::None), OColors::priorityNone);
        QCOMPARE(CardMeta::ringColor(TodoPriority::None), OColors::inkTertiary);
        PlannerTag tag;
        // A tag's colour name is matched without regard to case; an unknown one falls back to the
        // secondary ink of the given appearance.
        tag.color = QStringLiteral("Rose");
        QCOMPARE(CardMeta::displayColor(tag, Appearance::Light), rgb(0xE11D48));
        tag.color = QStringLiteral("mauve");
        QCOMPARE(CardMeta::displayColor(tag, Appearance::Dark), OColors::inkSecondary.resolve(Appearance::Dark));
    }

    void colorKeys_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<int>("rgb"); // -1: none
        QTest::newRow("palette") << "teal" << 0x0D9488;
        QTest::newRow("blanks around") << " \tteal  " << 0x0D9488;
        QTest::newRow("capitals") << "TEAL" << 0x0D9488;
        QTest::newRow("hex") << "#1E88E5" << 0x1E88E5;
        // Blanks are trimmed, then each digit is doubled: f0a becomes FF00AA.
        QTest::newRow("short hex with blanks") << "  #f0a" << 0xFF00AA;
        QTest::newRow("lone hash") << "#" << -1;
        QTest::newRow("hash and non-hex") << "#zzz" << -1;
        QTest::newRow("not in palette") << "mauve" << -1;
        QTest::newRow("empty") << "" << -1;
        // Without the hash the text is looked up as a palette name, and there is none like it.
        QTest::newRow("hex without hash is no key") << "0D9488" << -1;
    }

    void colorKeys()
    {
        QFETCH(QString, key);
        // This local hides the helper function of the same name, hence the leading :: in the
        // comparison below.
        QFETCH(int, rgb);
        const auto color = PipelineStage::colorForKey(key);
        if (rgb < 0)
            QVERIFY(!color);
        else
            QCOMPARE(color, std::optional<QColor>(::rgb(rgb)));
    }

    void vocabularies()
    {
        QCOMPARE(PipelineStage::palette().size(), 22);
        QCOMPARE(PipelineStage::colorPresets().size(), 10);
        // Every preset offered must resolve to a colour; the key is the failure message, so a
        // missing one is named.
        for (const auto &[key, label] : PipelineStage::colorPresets())
            QVERIFY2(PipelineStage::colorForKey(key), qPrintable(key));
        QCOMPARE(PipelineStage::iconChoices().size(), 16);
        QCOMPARE(PipelineStage::symbolForIconName(QStringLiteral("Archive")), QStringLiteral("archivebox"));
        QCOMPARE(PipelineStage::symbolForIconName(QStringLiteral("Rocket")), QStringLiteral("paperplane"));
        // The lookup takes icon names, not symbols, and "flag" is only a symbol.
        QCOMPARE(PipelineStage::symbolForIconName(QStringLiteral("flag")), std::nullopt);
        QCOMPARE(PipelineStage::symbolForIconName(QString()), std::nullopt);
        QCOMPARE(PipelineStage::symbolForIconName(std::nullopt), std::nullopt);
        QCOMPARE(PipelineStage::defaultColorKey(CardStatus::archived()), QStringLiteral("stone"));
    }

    void boardStages_data()
    {
        QTest::addColumn<PlannerBoard>("board");
        QTest::addColumn<QStringList>("expected");
        const QStringList builtins{"Idea", "Scripting", "Script done", "In production", "In editing"};
        QTest::newRow("no settings") << boardWith(std::nullopt) << builtins;
        // Empty lists count as not set and give the built-in stages.
        QTest::newRow("empty pipeline, empty columns")
            << boardWith(QList<PipelineStageOverride>{}, QList<QString>{}) << builtins;
        // The column order decides the stages; archived is left out, and an unknown key gets its
        // derived label.
        QTest::newRow("columns order") << boardWith(std::nullopt, QList<QString>{"scripting", "archived", "qa_review"})
                                       << QStringList{"Scripting", "Qa Review"};
        // Unlike an empty list, a list with every entry hidden does not bring the defaults back.
        QTest::newRow("every entry hidden")
            << boardWith(QList{entry("idea", "Idea", "stone", std::nullopt, false)}) << QStringList{};
        QTest::newRow("only archived visible")
            << boardWith(QList{entry("archived", "Done", "emerald")}) << QStringList{};
        // Blank labels, spaces or a tab, give way to the label made from the key. The two "idea"
        // entries both stay, in stored order.
        QTest::newRow("stored list replaces defaults, keys not de-duplicated")
            << boardWith(QList{entry("client_review", "  ", "mauve"), entry("in_editing", "\t", "teal"),
                               entry("idea", "Spark", "stone"), entry("idea", "Spark again", "stone")})
            << QStringList{"Client Review", "In editing", "Spark", "Spark again"};
    }

    void boardStages()
    {
        QFETCH(PlannerBoard, board);
        QFETCH(QStringList, expected);
        QCOMPARE(labels(PipelineStages::of(board)), expected);
    }

    void resolvingKeepsStoredTextsAndFallsBack()
    {
        // An unknown colour key and icon name fall back for display only. The stored texts stay as
        // written, blanks and capitals included, so they are not lost.
        const auto custom = PipelineStage::resolving(entry("client_review", "", " Mauve ", QStringLiteral("flag")));
        QCOMPARE(custom.color, rgb(0xA8A29E));
        QCOMPARE(custom.symbol, QStringLiteral("flag"));
        QCOMPARE(custom.colorKey, QStringLiteral(" Mauve "));
        QCOMPARE(custom.iconName, QStringLiteral("flag"));
        QVERIFY(!custom.isBuiltin);
        // A built-in stage with an unknown colour key falls back to its own colour, here teal, not
        // to the grey of custom stages.
        const auto scripting
            = PipelineStage::resolving(entry("scripting", "Writing", "nope", QStringLiteral("Archive")));
        QCOMPARE(scripting.color, rgb(0x0D9488));
        QCOMPARE(scripting.symbol, QStringLiteral("archivebox"));
        QVERIFY(scripting.isBuiltin);
        const auto columns = PipelineStages::of(boardWith(std::nullopt, QList<QString>{"qa_review"}));
        QCOMPARE(columns.first().colorKey, QStringLiteral("stone"));
        QCOMPARE(columns.first().iconName, std::nullopt);
        const auto defaults = PipelineStages::of(PlannerBoard());
        QStringList keys;
        for (const auto &stage : defaults)
            keys << stage.colorKey;
        QCOMPARE(keys, (QStringList{"stone", "teal", "amber", "orange", "rose"}));
    }

    void pickerOptions()
    {
        // Two visible stages and a hidden one; the hidden one matters only when it is the card's
        // current status.
        const auto board = boardWith(QList{entry("idea", "Idea", "stone"), entry("scripting", "Scripting", "teal"),
                                           entry("in_editing", "Editing", "rose", std::nullopt, false)});
        // The two visible stages plus a selectable last option. Archived as current status adds
        // nothing further below, so it is already among the three.
        auto options = PipelineStages::statusPickerOptions(board, CardStatus::scripting());
        QCOMPARE(options.size(), 3);
        QCOMPARE(options.last().stage.colorKey, QStringLiteral("emerald"));
        QVERIFY(options.last().selectable);
        QCOMPARE(PipelineStages::statusPickerOptions(board, CardStatus::archived()).size(), 3);
        // A current status that is hidden is still listed, last and not selectable. It is built
        // from the status, not from the stored entry: the label is "In editing" rather than
        // "Editing", and the colour is rose while the colour key reads "stone".
        options = PipelineStages::statusPickerOptions(board, CardStatus::inEditing());
        QCOMPARE(options.size(), 4);
        QCOMPARE(options.last().stage.label, QStringLiteral("In editing"));
        QCOMPARE(options.last().stage.color, rgb(0xE11D48));
        QCOMPARE(options.last().stage.colorKey, QStringLiteral("stone"));
        QVERIFY(!options.last().selectable);
        // The five built-in stages and archived make six; a status outside them adds a seventh
        // that cannot be chosen.
        QCOMPARE(PipelineStages::fallbackStatusOptions(CardStatus::idea()).size(), 6);
        options = PipelineStages::fallbackStatusOptions(CardStatus(QStringLiteral("old_stage")));
        QCOMPARE(options.size(), 7);
        QCOMPARE(options.last().stage.label, QStringLiteral("Old Stage"));
        QVERIFY(!options.last().selectable);
    }
};

// The class with Q_OBJECT is declared in a source file, so the generated moc code has to be
// included after it.
QTEST_MAIN(TestPipelineStages)
#include "tst_pipelinestages.moc"
