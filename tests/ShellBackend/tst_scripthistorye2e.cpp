// The script's history and teleprompter through the card inspector, against the local backend:
// a card with three saved versions (one named) is opened, a version named and another deleted on
// the server, an older one restored while the editor has the keyboard (the editor, the card's
// script and the newest version all show it, the replaced text just below), and the teleprompter
// opened on the committed script.
#include "OlvarApp/CardInspector/CardDetailInspector.h"
#include "OlvarApp/Script/History/ScriptVersionDetailView.h"
#include "OlvarApp/Script/History/ScriptVersionHistoryView.h"
#include "OlvarApp/Script/ScriptEditorController.h"
#include "OlvarApp/Script/ScriptField.h"
#include "OlvarApp/Script/ScriptTextView.h"
#include "OlvarApp/Script/TeleprompterButton.h"
#include "OlvarApp/Script/Teleprompter/TeleprompterView.h"
#include "OlvarApp/Services/PendingSaveRegistry.h"
#include "OlvarData/Boards/BoardsStore.h"
#include "OlvarData/CardDraft/CardDraftEditor.h"
#include "OlvarUI/Components/OButton.h"
#include "OlvarUI/Components/PressableRowList.h"
#include "OlvarUI/Components/OSymbolButton.h"
#include "tests/OlvarDataBackend/AuthSessionHarness.h"
#include "tests/OlvarDataBackend/SignedInBackend.h"

#include <QLineEdit>
#include <QListWidget>
#include <QSettings>
#include <QStandardPaths>
#include <QTest>

using namespace BackendFixture;

namespace {

constexpr int patience = 30000;

// First column of the first row as text, or an empty string when the query returns no row.
QString one(const QByteArray &query, const QList<QByteArray> &parameters)
{
    return sql(query, parameters).value(0).value(0);
}

// The creation time is given explicitly because the history is ordered by it. An empty name is
// stored as NULL, which makes the version unnamed. The word count comes from the text split at
// spaces, ignoring empty parts: "first take" gives 2.
void addVersion(const QString &card, const QString &user, const QString &html, const QString &text,
                const QString &createdAt, const QString &name = QString())
{
    sql("INSERT INTO public.planner_card_script_versions (card_id, user_id, field, content_html, content_text, "
        "word_count, name, created_at) VALUES ($1::uuid, $2::uuid, 'script', $3, $4, $5::int, nullif($6, ''), "
        "$7::timestamptz)",
        {card.toUtf8(), user.toUtf8(), html.toUtf8(), text.toUtf8(),
         QByteArray::number(text.split(u' ', Qt::SkipEmptyParts).size()), name.toUtf8(), createdAt.toUtf8()});
}

// The card's versions on the server, newest first, as "html|name".
QStringList serverVersions(const QString &card)
{
    // A NULL name becomes an empty string, so an unnamed version ends with the bar: "<p>third
    // take</p>|".
    QStringList out;
    for (const QStringList &row :
         sql("SELECT content_html, coalesce(name, '') FROM public.planner_card_script_versions "
             "WHERE card_id = $1::uuid ORDER BY created_at DESC",
             {card.toUtf8()}))
        out << row.value(0) + u'|' + row.value(1);
    return out;
}

} // namespace

// A single long test in which each step builds on the one before. The list positions and version
// counts it uses hold only in this order.
class TestScriptHistoryEndToEnd : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        AuthSessionHarness::isolateProcess();
        QStandardPaths::setTestModeEnabled(true);
        QSettings().clear();
        PendingSaveRegistry::reset();
    }

    void historyAndTeleprompterThroughTheInspector()
    {
        SignedInBackend backend("script-history");
        const QString user = backend.user.id;
        const QString board = one("INSERT INTO public.planner_boards (user_id, title) VALUES ($1::uuid, 'Channel') "
                                  "RETURNING id",
                                  {user.toUtf8()});
        const QString card = one("INSERT INTO public.planner_cards (board_id, user_id, title, position, status, script) "
                                 "VALUES ($1::uuid, $2::uuid, 'Launch vlog', 0, 'idea', '<p>third take</p>') "
                                 "RETURNING id",
                                 {board.toUtf8(), user.toUtf8()});
        // Inserted oldest first, so in the list "third take" is at 0, "Pilot" at 1 and "first
        // take" at 2. The newest one equals the card's script.
        addVersion(card, user, "<p>first take</p>", "first take", "2026-03-01T10:00:00Z");
        addVersion(card, user, "<p>second take</p>", "second take", "2026-03-02T10:00:00Z", "Pilot");
        addVersion(card, user, "<p>third take</p>", "third take", "2026-03-03T10:00:00Z");

        // The inspector gets a pointer to this store. Declared earlier, the store is destroyed
        // later.
        BoardsStore store(backend.online, user, std::nullopt);
        await(store.listBoards());
        const std::optional<PlannerCard> loaded = await(store.fetchCard(card));
        QVERIFY(loaded);
        CardDetailInspector inspector(nullptr, &store, *loaded, {}, nullptr, backend.online);
        inspector.editor()->setSaveDelay(std::chrono::milliseconds(30));
        inspector.resize(420, 900);
        inspector.show();
        QVERIFY(QTest::qWaitForWindowExposed(&inspector));
        auto *field = inspector.findChild<ScriptField *>(QStringLiteral("scriptField"));
        // The assignment is part of the condition, so each retry searches again and the pointer
        // ends up at the field that was found.
        QTRY_VERIFY_WITH_TIMEOUT((field = inspector.findChild<ScriptField *>(QStringLiteral("scriptField"))), patience);
        QVERIFY(field->historyButton()->isEnabled());

        // The history, newest first.
        field->historyButton()->click();
        auto *sheet = inspector.findChild<ScriptVersionHistoryView *>();
        QVERIFY(sheet);
        // The versions arrive asynchronously and may be read only once the list is in this state.
        QTRY_COMPARE_WITH_TIMEOUT(sheet->state(), ScriptVersionHistoryView::State::Listed, patience);
        QCOMPARE(sheet->versions().size(), 3);
        QCOMPARE(sheet->versions().at(1).name, std::optional<QString>(QStringLiteral("Pilot")));

        // Naming the oldest reaches the server.
        sheet->askForName(2);
        QVERIFY(sheet->nameField());
        // The spaces around the name must be gone when it is stored, as the next comparison shows.
        sheet->nameField()->setText(QStringLiteral(" Rough cut "));
        sheet->namePrompt()->accept();
        // Naming doesn't touch the creation time, so the version stays at position 2.
        QTRY_COMPARE_WITH_TIMEOUT(serverVersions(card).value(2), QStringLiteral("<p>first take</p>|Rough cut"), patience);
        // The sheet's own list is checked separately, because the server can have the name before
        // the list does.
        QTRY_COMPARE_WITH_TIMEOUT(sheet->versions().at(2).name, std::optional<QString>(QStringLiteral("Rough cut")),
                                  patience);

        // Deleting it takes it off the server and the list.
        sheet->remove(2);
        QTRY_COMPARE_WITH_TIMEOUT(serverVersions(card).size(), 2, patience);
        QTRY_COMPARE_WITH_TIMEOUT(sheet->list()->count(), 2, patience);

        // Restoring "Pilot" while the editor has the keyboard.
        field->editor()->setFocus();
        // Removing position 2 didn't move the ones above it, so 1 is still "Pilot".
        sheet->open(1);
        QTRY_VERIFY_WITH_TIMEOUT(sheet->detail(), patience);
        QVERIFY(sheet->detail()->restoreButton()->isEnabled());
        sheet->detail()->restoreButton()->click();
        // The sheet may be hidden or already destroyed. The search comes first so that the old
        // pointer isn't used when no sheet is left.
        QTRY_VERIFY(!inspector.findChild<ScriptVersionHistoryView *>() || !sheet->isVisible());
        // The draft must hold the restored text as soon as the sheet has gone. The editor, the
        // card's row and the versions are given time to follow.
        QCOMPARE(inspector.editor()->draft().script, QStringLiteral("<p>second take</p>"));
        QTRY_COMPARE(field->editor()->toPlainText().trimmed(), QStringLiteral("second take"));
        QTRY_COMPARE_WITH_TIMEOUT(one("SELECT script FROM public.planner_cards WHERE id = $1::uuid", {card.toUtf8()}),
                                  QStringLiteral("<p>second take</p>"), patience);
        // Two versions were left after the deletion, and restoring adds two: the text that was
        // replaced and the text that was restored.
        QTRY_COMPARE_WITH_TIMEOUT(serverVersions(card).size(), 4, patience);
        // Both new versions are unnamed. The restored one doesn't take over the name "Pilot".
        QCOMPARE(serverVersions(card).mid(0, 2),
                 QStringList({QStringLiteral("<p>second take</p>|"), QStringLiteral("<p>third take</p>|")}));

        // Opened again, "Current" marks the restored text.
        field->historyButton()->click();
        ScriptVersionHistoryView *again = nullptr;
        // A sheet that was closed but not yet deleted could still be found, so it must also be
        // visible.
        QTRY_VERIFY((again = inspector.findChild<ScriptVersionHistoryView *>()) && again->isVisible());
        QTRY_COMPARE_WITH_TIMEOUT(again->state(), ScriptVersionHistoryView::State::Listed, patience);
        QVERIFY(again->list()->item(0)->text().contains(QStringLiteral("Current")));
        again->accept();

        // Closing stores no further version of the restored script.
        QVERIFY(await(inspector.editor()->prepareToClose({})));
        // Read after the close has been awaited, so a version stored on closing would already be
        // counted.
        QCOMPARE(serverVersions(card).size(), 4);

        // The teleprompter reads the committed script.
        field->teleprompterButton()->click();
        auto *prompter = inspector.findChild<TeleprompterView *>();
        QVERIFY(prompter);
        // The expected blocks are built from the restored HTML by the teleprompter's own rules, so
        // the test doesn't depend on how blocks are divided.
        QCOMPARE(prompter->blocks(), TeleprompterRules::blocks(QStringLiteral("<p>second take</p>")));
        QTest::keyClick(prompter, Qt::Key_Escape);
        // Waits until the view is no longer a child of the inspector, since closing may delete it
        // only in a later turn of the event loop.
        QTRY_VERIFY(!inspector.findChild<TeleprompterView *>());
    }
};

// Provides main() with an application object. The generated file is included below because the
// Q_OBJECT class is defined in a source file.
QTEST_MAIN(TestScriptHistoryEndToEnd)
#include "tst_scripthistorye2e.moc"
