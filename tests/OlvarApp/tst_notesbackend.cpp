// The notes screen over the local backend with the real store and real time: create, type (the row
// changes a second after the last keystroke), pin, search and delete; then the backend out of
// reach: the editor keeps "Saving…", and quitting asks before the text is given up.

#include "OlvarApp/Notes/NoteBodyEdit.h"
#include "OlvarApp/Notes/NoteList.h"
#include "OlvarApp/Notes/NotesView.h"
#include "OlvarApp/Services/PendingSaveRegistry.h"
#include "OlvarApp/Shell/QuitProtocol.h"

#include "OlvarData/Cache/JSONDiskCache.h"
#include "OlvarData/Notes/NotesStore.h"

#include "tests/OlvarDataBackend/SignedInBackend.h"
#include "OlvarUI/Components/OAlert.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCoroTimer>
#include <QDir>
#include <QLineEdit>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>

namespace {

constexpr int patience = 30000;

QAbstractButton *destructive(OAlert *box)
{
    for (QAbstractButton *button : box->buttons())
        if (box->role(button) == OAlert::Role::Destructive)
            return button;
    return nullptr;
}

} // namespace

class TestNotesBackend : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        QDir(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)).removeRecursively();
    }

    void init() { PendingSaveRegistry::reset(); }

    void createTypePinSearchAndDelete()
    {
        SignedInBackend b("notes-screen");
        b.insert("planner_notes", {{"title", "Sponsor list"}, {"body", "Brands to pitch"}});
        NotesStore store(b.online, b.user.id);
        NotesView view(&store);
        view.resize(1000, 600);
        view.show();
        QTRY_COMPARE_WITH_TIMEOUT(store.notes().size(), 1, patience);

        view.searchField()->setText(QStringLiteral("brands"));
        view.newNoteButton()->click();
        QTRY_COMPARE_WITH_TIMEOUT(store.notes().size(), 2, patience);
        QCOMPARE(view.searchField()->text(), QString());
        const QString id = store.notes().first().id;
        QCOMPARE(view.editor()->note().id, id);

        view.editor()->titleField()->setText(QStringLiteral("Hook ideas"));
        QCOMPARE(view.editor()->statusText(), QStringLiteral("Saving\u2026"));
        const auto stored = [&] {
            return b.rows("planner_notes", "created_at").last().value("title").toString();
        };
        QCOMPARE(stored(), QString());
        QTRY_COMPARE_WITH_TIMEOUT(stored(), QStringLiteral("Hook ideas"), patience);
        QTRY_COMPARE(view.editor()->statusText(), QStringLiteral("Saved"));
        QVERIFY(!PendingSaveRegistry::contains(QStringLiteral("note-") + id));

        view.togglePin(store.notes().last());
        QTRY_VERIFY_WITH_TIMEOUT(b.rows("planner_notes", "created_at").first().value("is_pinned").toBool(), patience);
        QCOMPARE(view.listModel()->entries().first().text, QStringLiteral("PINNED"));

        view.searchField()->setText(QStringLiteral("HOOK"));
        QCOMPARE(view.listModel()->rowCount(), 1);
        view.searchField()->clear();

        view.askToDelete(store.notes().last());
        destructive(view.deleteConfirmation())->click();
        QTRY_COMPARE_WITH_TIMEOUT(b.rows("planner_notes").size(), 1, patience);
        QCOMPARE(store.notes().size(), 1);
    }

    // "New note" hands the keyboard to the new note's title. From the empty list the letters went
    // into "Search notes" and hid the note; from the header they were lost and a typed space
    // pressed the button again, making a second empty note on the server.
    void newNoteTakesTheKeyboard_data()
    {
        QTest::addColumn<bool>("fromEmptyList");
        QTest::newRow("the empty list's button") << true;
        QTest::newRow("the header's button") << false;
    }
    void newNoteTakesTheKeyboard()
    {
        QFETCH(bool, fromEmptyList);
        SignedInBackend b(fromEmptyList ? "notes-new-empty" : "notes-new-header");
        if (!fromEmptyList)
            b.insert("planner_notes", {{"title", "Sponsor list"}, {"body", ""}});
        const qsizetype before = fromEmptyList ? 0 : 1;
        NotesStore store(b.online, b.user.id);
        NotesView view(&store);
        view.resize(1000, 600);
        view.show();
        QApplication::setActiveWindow(&view);
        QVERIFY(QTest::qWaitForWindowActive(&view));
        await(store.load());
        QCOMPARE(store.notes().size(), before);
        QCOMPARE(view.showsEmptyList(), fromEmptyList);

        QAbstractButton *button = fromEmptyList ? view.emptyListNewNoteButton() : view.newNoteButton();
        button->setFocus(Qt::TabFocusReason);
        QTest::keyClick(button, Qt::Key_Space);
        // The title's first space, typed before the server answered, goes nowhere near the button.
        QWidget *waiting = QApplication::focusWidget();
        QVERIFY(waiting && waiting != button);
        QTest::keyClick(waiting, Qt::Key_Space);
        QTRY_COMPARE_WITH_TIMEOUT(store.notes().size(), before + 1, patience);
        QTRY_VERIFY(view.editor());
        QTRY_COMPARE(QApplication::focusWidget(), view.editor()->titleField());
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("Hook ideas"));
        QCOMPARE(view.editor()->titleField()->text(), QStringLiteral("Hook ideas"));
        QCOMPARE(view.searchField()->text(), QString());
        QTRY_VERIFY_WITH_TIMEOUT(PendingSaveRegistry::isEmpty(), patience);
        QCOMPARE(store.notes().size(), before + 1);
        QCOMPARE(b.rows("planner_notes").size(), before + 1);
        QCOMPARE(b.rows("planner_notes", "created_at").last().value("title").toString(), QStringLiteral("Hook ideas"));
    }

    // With the backend out of reach the text is never reported saved, nor failed: it is kept on
    // disk and the editor says it waits, so quitting does not hold for it; a store opened later
    // (the next run) still has it, and sends it once the backend answers.
    void offlineTextWaitsToSync()
    {
        SignedInBackend b("notes-screen-offline");
        b.insert("planner_notes", {{"title", "Draft"}, {"body", ""}});
        {
            NotesStore online(b.online, b.user.id);
            await(online.load());
        }
        JSONDiskCache::waitForPendingWrites();
        {
            NotesStore store(b.offline(), b.user.id);
            NotesView view(&store);
            view.show();
            QCOMPARE(view.editor()->note().title, QStringLiteral("Draft"));
            view.editor()->bodyField()->setPlainText(QStringLiteral("written on the train"));
            QTRY_COMPARE_WITH_TIMEOUT(view.editor()->statusText(), QStringLiteral("Waiting to sync"), patience);
            // Only the list's own reload may say it could not reach the backend.
            QVERIFY(store.lastError() != QStringLiteral("Couldn't save the note."));
            QVERIFY(store.isUnsaved(view.editor()->note().id));
            QVERIFY(PendingSaveRegistry::isEmpty());
            QuitProtocol quit([]() -> QCoro::Task<void> { co_await QCoro::sleepFor(std::chrono::seconds(3)); },
                              [] { return false; });
            QCOMPARE(quit.request(), QuitProtocol::Answer::TerminateNow);
        }
        QCOMPARE(b.rows("planner_notes").first().value("body").toString(), QString());

        NotesStore next(b.online, b.user.id);
        await(next.load());
        QCOMPARE(b.rows("planner_notes").first().value("body").toString(), QStringLiteral("written on the train"));
        QVERIFY(!next.isUnsaved(next.notes().first().id));
    }
};

QTEST_MAIN(TestNotesBackend)
#include "tst_notesbackend.moc"
