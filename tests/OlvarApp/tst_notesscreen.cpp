// The notes screen offscreen, over a store filled from its disk cache and a backend that cannot be
// reached: the empty states, search and groups in the list, which note the editor shows, the
// delete confirmation and its button, the keyboard, and pictures in both appearances.

#include "NotesFakes.h"

#include "OlvarApp/Notes/NoteList.h"
#include "OlvarApp/Notes/NoteListMotion.h"
#include "OlvarApp/Notes/NotesView.h"

#include "OlvarData/Backend/OlvarSupabase.h"
#include "OlvarData/Cache/JSONDiskCache.h"
#include "OlvarData/Notes/NotesStore.h"

#include "tests/OlvarUI/Pictures.h"
#include "tests/Support/UnreachableBackend.h"
#include "OlvarUI/Accessibility/PaintedAccessibility.h"
#include "OlvarUI/Components/OAlert.h"

#include <QAccessible>
#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QStandardPaths>
#include <QTest>

#include <optional>

namespace {

const QString me = QStringLiteral("00000000-0000-4000-8000-000000000001");

PlannerNote note(const QString &id, const QString &title, const QString &body, bool pinned = false)
{
    PlannerNote n;
    n.id = id;
    n.userId = me;
    n.title = title;
    n.body = body;
    n.isPinned = pinned;
    n.updatedAt = QStringLiteral("2026-03-01T09:00:00Z");
    return n;
}

std::unique_ptr<NotesStore> storeWith(const QList<PlannerNote> &notes)
{
    JSONDiskCache::save(notes, QStringLiteral("notes_") + me);
    JSONDiskCache::waitForPendingWrites();
    return std::make_unique<NotesStore>(unreachable(), me);
}

QStringList shownRows(const NotesView &view)
{
    QStringList rows;
    for (const NoteListModel::Entry &entry : view.listModel()->entries())
        rows << (entry.kind == NoteListModel::Kind::Note ? view.listModel()->noteOf(entry).id : entry.text);
    return rows;
}

QAbstractButton *destructive(OAlert *box)
{
    for (QAbstractButton *button : box->buttons())
        if (box->role(button) == OAlert::Role::Destructive)
            return button;
    return nullptr;
}

const QList<PlannerNote> sample{
    note("p1", "Sponsor list", "Brands to pitch", true),
    note("n1", "Studio & gear", "Lens notes\nlights"),
    note("n2", "", "\n\n\tFirst line of a note without a title that runs on well beyond sixty characters\nmore"),
};

} // namespace

class TestNotesScreen : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        QDir(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)).removeRecursively();
    }

    // The application's own style and style sheet, as the program runs with them.
    void underTheApplicationTheme()
    {
        Theme::install(*qApp);
        const auto store = storeWith(sample);
        NotesFakes fakes;
        auto *view = new NotesView(store.get(), fakes.saving());
        view->resize(1000, 600);
        view->show();
        QTest::qWait(200);
        view->select(sample.at(1));
        QTest::qWait(200);
        view->deleteLater();
        QTest::qWait(200);
    }

    void withoutNotes()
    {
        const auto store = storeWith({});
        NotesFakes fakes;
        NotesView view(store.get(), fakes.saving());
        QVERIFY(view.showsEmptyList());
        QVERIFY(view.showsEmptyDetail());
        QVERIFY(!view.editor());
        view.resize(960, 600);
        view.show();
        for (const Appearance appearance : {Appearance::Light, Appearance::Dark})
            Pictures::render(view, appearance, QStringLiteral("notes-empty"));
    }

    void searchGroupsAndTheShownNote()
    {
        const auto store = storeWith(sample);
        NotesFakes fakes;
        NotesView view(store.get(), fakes.saving());
        QVERIFY(!view.showsEmptyList());
        QCOMPARE(shownRows(view), (QStringList{"PINNED", "p1", "NOTES", "n1", "n2"}));
        // At first, the store's first note is both open and marked.
        QCOMPARE(view.editor()->note().id, QStringLiteral("p1"));
        QCOMPARE(view.listModel()->index(1).data(NoteListModel::ActiveRole).toBool(), true);
        QVERIFY(!view.clearSearchButton()->isVisibleTo(&view));

        view.searchField()->setText(QStringLiteral("   "));
        QCOMPARE(shownRows(view), (QStringList{"PINNED", "p1", "NOTES", "n1", "n2"}));
        QVERIFY(view.clearSearchButton()->isVisibleTo(&view));
        view.searchField()->setText(QStringLiteral("LENS"));
        QCOMPARE(shownRows(view), QStringList{"n1"});
        // The search hides the open note; the editor stays.
        QCOMPARE(view.editor()->note().id, QStringLiteral("p1"));
        view.searchField()->setText(QStringLiteral("zebra"));
        QCOMPARE(shownRows(view), QStringList{"No matching notes"});
        view.clearSearchButton()->click();
        QCOMPARE(view.searchField()->text(), QString());

        view.select(sample.at(2));
        QCOMPARE(view.editor()->note().id, QStringLiteral("n2"));
        QCOMPARE(view.editor()->titleField()->text(), QString());

        view.resize(1000, 620);
        view.show();
        for (const Appearance appearance : {Appearance::Light, Appearance::Dark}) {
            const QImage image = Pictures::render(view, appearance, QStringLiteral("notes-screen"));
            QCOMPARE(Pictures::legibilityFault(image, appearance), QString());
        }
    }

    void theListIsExactly300Wide()
    {
        const auto store = storeWith(sample);
        NotesFakes fakes;
        NotesView view(store.get(), fakes.saving());
        view.resize(1200, 600);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QCOMPARE(view.list()->parentWidget()->width(), NotesView::listWidth);
    }

    void deleteAsksWithTheDisplayTitle_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("button");
        QTest::newRow("title with &") << 1 << QStringLiteral("Delete \u201CStudio & gear\u201D");
        QTest::newRow("first line, 60 characters")
            << 2 << QStringLiteral("Delete \u201CFirst line of a note without a title that runs on well beyon\u201D");
    }
    void deleteAsksWithTheDisplayTitle()
    {
        QFETCH(int, index);
        QFETCH(QString, button);
        const auto store = storeWith(sample);
        NotesFakes fakes;
        NotesView view(store.get(), fakes.saving());
        view.show();
        view.askToDelete(sample.at(index));
        OAlert *box = view.deleteConfirmation();
        QVERIFY(box);
        QCOMPARE(box->title(), QStringLiteral("Delete this note?"));
        QCOMPARE(box->message(), QStringLiteral("This can't be undone."));
        QCOMPARE(destructive(box)->text(), button);
        // Cancelling leaves the note.
        for (QAbstractButton *b : box->buttons())
            if (b->text() == QStringLiteral("Cancel"))
                b->click();
        QTRY_VERIFY(!view.deleteConfirmation());
        QCOMPARE(store->notes().size(), sample.size());
    }

    // Delete asks from the list; typing in a field never does.
    void theKeyboard()
    {
        const auto store = storeWith(sample);
        NotesFakes fakes;
        NotesView view(store.get(), fakes.saving());
        view.resize(1000, 600);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        view.searchField()->setFocus();
        QTest::keyClick(view.searchField(), Qt::Key_Delete);
        QVERIFY(!view.deleteConfirmation());
        view.list()->setFocus();
        // Down from the pinned note passes over the "NOTES" header.
        QTest::keyClick(view.list(), Qt::Key_Down);
        QTRY_COMPARE(view.editor()->note().id, QStringLiteral("n1"));
        QCOMPARE(view.selectedID(), QStringLiteral("n1"));
        QTest::keyClick(view.list(), Qt::Key_Delete);
        QVERIFY(view.deleteConfirmation());
        QCOMPARE(destructive(view.deleteConfirmation())->text(),
                 QStringLiteral("Delete \u201CStudio & gear\u201D"));
        view.deleteConfirmation()->reject();
    }

    // Over the accessibility bus the open note's row read unselected, Press on a row did nothing
    // and the list could not be given the keyboard. The rows are list items: the open note's is
    // the selected one, Press opens a row's note, and the list takes the keyboard.
    void theListOverTheAccessibilityBus()
    {
        Accessibility::install();
        const auto store = storeWith(sample);
        NotesFakes fakes;
        NotesView view(store.get(), fakes.saving());
        view.resize(1000, 600);
        view.show();
        QApplication::setActiveWindow(&view);
        QVERIFY(QTest::qWaitForWindowActive(&view));
        QAccessibleInterface *list = QAccessible::queryAccessibleInterface(view.list());
        QVERIFY(list);
        QCOMPARE(list->role(), QAccessible::List);
        const auto rowOf = [&](const QString &id) {
            return Accessibility::partInterface(view.list(), view.listModel()->rowOf(id));
        };
        QVERIFY(view.editor());
        const QString open = view.editor()->note().id;
        const QString other = open == QStringLiteral("n2") ? QStringLiteral("n1") : QStringLiteral("n2");
        QVERIFY(rowOf(open) && rowOf(other));
        QCOMPARE(rowOf(open)->role(), QAccessible::ListItem);
        QVERIFY(rowOf(open)->state().selected);
        QVERIFY(!rowOf(other)->state().selected);

        QVERIFY(rowOf(other)->actionInterface());
        QVERIFY(rowOf(other)->actionInterface()->actionNames().contains(QAccessibleActionInterface::pressAction()));
        rowOf(other)->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        QTRY_COMPARE(view.editor()->note().id, other);
        QVERIFY(rowOf(other)->state().selected);
        QVERIFY(!rowOf(open)->state().selected);

        view.searchField()->setFocus(Qt::OtherFocusReason);
        QVERIFY(list->actionInterface());
        QVERIFY(list->actionInterface()->actionNames().contains(QAccessibleActionInterface::setFocusAction()));
        list->actionInterface()->doAction(QAccessibleActionInterface::setFocusAction());
        QTRY_VERIFY(view.list()->hasFocus());
        QVERIFY(list->state().focused);
        // Focus arriving in the list keeps the open note.
        QTest::qWait(0);
        QCOMPARE(view.editor()->note().id, other);
    }

    // A refused delete puts the row back; the selection that pointed at it is gone all the same.
    // A note that goes springs the list: it fades where it was and the rows below slide up. A
    // query narrows the list without motion.
    void theListSpringsWhenANoteGoesButNotForAQuery()
    {
        const auto store = storeWith(sample);
        NotesFakes fakes;
        NotesView view(store.get(), fakes.saving());
        view.resize(900, 600);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        const NoteListMotion *motion = view.list()->motion();
        view.searchField()->setText(QStringLiteral("studio"));
        QVERIFY(!motion->isMoving());
        view.searchField()->clear();
        QVERIFY(!motion->isMoving());

        // The delete takes the row out at once; the backend then refuses and it comes back. The
        // motion is read as the list takes each change, right after the screen has shown it, so
        // neither the spring's clock nor the backend's speed decides what is checked.
        struct Moment
        {
            bool moving;
            qsizetype ghosts;
            qreal offsetBelow;
            qreal offsetAbove;
        };
        std::optional<Moment> gone;
        connect(store.get(), &NotesStore::notesChanged, &view, [&] {
            if (!gone && !shownRows(view).contains(QStringLiteral("n1")))
                gone = Moment{motion->isMoving(), motion->ghosts().size(), motion->offset(QStringLiteral("n2")),
                              motion->offset(QStringLiteral("p1"))};
        });
        view.askToDelete(sample.at(1));
        destructive(view.deleteConfirmation())->click();
        QTRY_VERIFY_WITH_TIMEOUT(shownRows(view).contains(QStringLiteral("n1")), 10000);
        QVERIFY(gone);
        QVERIFY(gone->moving);
        QCOMPARE(gone->ghosts, 1);
        QVERIFY(gone->offsetBelow > 0);
        QCOMPARE(gone->offsetAbove, 0.0);
        QTRY_VERIFY_WITH_TIMEOUT(!motion->isMoving(), 10000);
        QCOMPARE(motion->offset(QStringLiteral("n2")), 0.0);
        QVERIFY(motion->ghosts().isEmpty());
    }

    void aRefusedDeleteClearsTheSelection()
    {
        const auto store = storeWith(sample);
        NotesFakes fakes;
        NotesView view(store.get(), fakes.saving());
        view.show();
        view.select(sample.at(1));
        view.askToDelete(sample.at(1));
        destructive(view.deleteConfirmation())->click();
        QTRY_COMPARE(store->lastError(), QStringLiteral("Couldn't delete the note."));
        QCOMPARE(store->notes().size(), sample.size());
        QCOMPARE(view.selectedID(), std::nullopt);
        QCOMPARE(view.editor()->note().id, QStringLiteral("p1"));
    }

    // A write the store could not make says so over the screen, in the store's words; OK closes
    // it and clears the store's error. A load that fails while the list shows what it kept says
    // nothing: the list is still the user's notes.
    void aFailedWriteShowsTheStoresSentence_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("sentence");
        QTest::newRow("delete") << "delete" << "Couldn't delete the note.";
        QTest::newRow("create") << "create" << "Couldn't create the note.";
    }

    void aFailedWriteShowsTheStoresSentence()
    {
        QFETCH(QString, action);
        QFETCH(QString, sentence);
        const auto store = storeWith(sample);
        NotesFakes fakes;
        NotesView view(store.get(), fakes.saving());
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        store->load();
        QTRY_COMPARE(store->lastError(), QStringLiteral("Couldn't load your notes."));
        QCOMPARE(view.errorAlert(), nullptr);
        store->setLastError(std::nullopt);

        if (action == QLatin1StringView("delete")) {
            view.askToDelete(sample.at(1));
            destructive(view.deleteConfirmation())->click();
        } else {
            view.createNote(true);
        }
        QTRY_VERIFY_WITH_TIMEOUT(view.errorAlert() && view.errorAlert()->isVisible(), 10000);
        QCOMPARE(view.errorAlert()->title(), QStringLiteral("Notes"));
        QCOMPARE(view.errorAlert()->message(), sentence);
        for (const Appearance appearance : {Appearance::Light, Appearance::Dark}) {
            const QImage image = Pictures::render(*view.errorAlert(), appearance, QStringLiteral("notes-error-") + action);
            QCOMPARE(Pictures::legibilityFault(image, appearance), QString());
        }
        view.errorAlert()->button(OAlert::Role::Cancel)->click();
        QCOMPARE(store->lastError(), std::nullopt);
    }
};

QTEST_MAIN(TestNotesScreen)
#include "tst_notesscreen.moc"
