// The card inspector against the local backend: every property edited and found on the server,
// unsaved edits stored at quit, a deleted card that holds no quit, two inspectors of one card,
// a card of another board edited against its own pipeline, and a card opened while offline.
#include "InspectorMenu.h"
#include "OlvarData/Boards/BoardsStore.h"
#include "OlvarData/CardDraft/CardDraftEditor.h"
#include "OlvarApp/Boards/BoardsScreen.h"
#include "OlvarApp/CardInspector/CardDetailInspector.h"
#include "OlvarApp/CardInspector/CardPanel.h"
#include "OlvarApp/CardInspector/CardPanelFactory.h"
#include "OlvarApp/CardInspector/CardPostGroup.h"
#include "OlvarApp/CardInspector/CardPropertyControls.h"
#include "OlvarApp/SectionLook/CardReferenceLinks.h"
#include "OlvarApp/CardInspector/CardSectionStack.h"
#include "OlvarApp/CardInspector/CardSectionsLayout.h"
#include "OlvarApp/CardInspector/CardSectionsSheet.h"
#include "OlvarApp/CardInspector/CardTaxonomyRow.h"
#include "OlvarApp/CardInspector/CardWindow.h"
#include "OlvarApp/Script/ScriptEditorController.h"
#include "OlvarUI/Components/GrowingTextEdit.h"
#include "OlvarUI/Components/OAlert.h"
#include "OlvarApp/SectionLook/InspectorPills.h"
#include "OlvarApp/Services/DeepLinkRouter.h"
#include "OlvarApp/Services/PendingSaveRegistry.h"
#include "OlvarApp/Checklist/CardChecklistSection.h"
#include "OlvarApp/Checklist/ChecklistTemplateManager.h"
#include "OlvarApp/Script/ScriptField.h"
#include "OlvarApp/Script/ScriptFocusHost.h"
#include "OlvarApp/Script/ScriptFocusMode.h"
#include "OlvarApp/Script/ScriptTextView.h"
#include "OlvarApp/Script/TeleprompterButton.h"
#include "OlvarApp/ScriptComments/CardScriptCommentsButton.h"
#include "OlvarApp/ScriptComments/CardScriptCommentsSheet.h"
#include "OlvarUI/Components/OSymbolButton.h"
#include "tests/OlvarDataBackend/AuthSessionHarness.h"
#include "tests/OlvarDataBackend/FlakyLink.h"
#include "tests/OlvarDataBackend/SignedInBackend.h"

#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QSettings>
#include <QStandardPaths>
#include <QTest>
#include <QVBoxLayout>

using namespace BackendFixture;

namespace {

// Milliseconds, as the upper bound of the waiting macros. They return as soon as their condition
// holds, so the size costs time only when a check fails.
constexpr int patience = 30000;

// Inserts straight into the table, past the store under test, and hands back the generated id from
// the RETURNING clause: first row, first column.
QString newBoard(const QString &owner, const QString &title)
{
    return sql("INSERT INTO public.planner_boards (user_id, title) VALUES ($1::uuid, $2) RETURNING id",
               {owner.toUtf8(), title.toUtf8()})
        .value(0)
        .value(0);
}

// Goes in by SQL like the board. Each card starts at position 0 in stage 'idea', so a test that
// later reads another status knows that an edit put it there.
QString newCard(const QString &board, const QString &owner, const QString &title)
{
    return sql("INSERT INTO public.planner_cards (board_id, user_id, title, position, status) "
               "VALUES ($1::uuid, $2::uuid, $3, 0, 'idea') RETURNING id",
               {board.toUtf8(), owner.toUtf8(), title.toUtf8()})
        .value(0)
        .value(0);
}

// Reads the server's row and not the store's copy, so a match proves that the edit was written.
// The column name is spliced in with %1 because a bound parameter can stand for a value but not
// for an identifier; $1 is left alone by arg(). NULL comes back as empty text, so an unset column
// and an empty one read alike.
QString column(const QString &card, const QString &name)
{
    return sql(QStringLiteral("SELECT coalesce(%1::text, '') FROM public.planner_cards WHERE id = $1::uuid")
                   .arg(name)
                   .toUtf8(),
               {card.toUtf8()})
        .value(0)
        .value(0);
}

// One of the user's card layout columns as stored in the profile row, as JSON text.
QString profileColumn(const QString &user, const char *name)
{
    // to_json gives an array as ["checklist"], where a plain text cast would give {checklist}. A
    // NULL column yields empty text, which differs from an emptied array, "[]".
    return sql(QStringLiteral("SELECT coalesce(to_json(%1)::text, '') FROM public.profiles WHERE id = $1::uuid")
                   .arg(QLatin1String(name))
                   .toUtf8(),
               {user.toUtf8()})
        .value(0)
        .value(0);
}

// Fetches the card afresh on each call, so two inspectors made from two calls each start from a
// card of their own.
PlannerCard loaded(BoardsStore &store, const QString &id)
{
    const std::optional<PlannerCard> card = await(store.fetchCard(id));
    // QVERIFY leaves the function by a bare return, which does not compile where a value is
    // returned. A missing card therefore ends the whole run through qFatal.
    if (!card)
        qFatal("card %s not found", qPrintable(id));
    return *card;
}

// A signed-in user with one board and one card on it, and the user's boards store.
struct CardOnBoard
{
    // Members are initialised in the order declared here: the board needs the user's id, the card
    // needs the board, and the store needs the backend. They are destroyed in reverse, so the
    // store goes before the backend it was built on.
    SignedInBackend backend;
    QString board;
    QString card;
    BoardsStore store;

    CardOnBoard(const QString &tag, const QString &title)
        : backend(tag)
        , board(newBoard(backend.user.id, "Channel"))
        , card(newCard(board, backend.user.id, title))
        , store(backend.online, backend.user.id, std::nullopt)
    {
        // The boards are listed before any inspector is made, so an inspector can find its card's
        // board in the store.
        await(store.listBoards());
    }

    // Makes a shown inspector without a session, its first argument being null. It is given the
    // address of this struct's store, so it has to be destroyed before the struct; a local
    // declared after the CardOnBoard is.
    std::unique_ptr<CardDetailInspector> inspector(CardDetailInspector::CloseAction onClose = {})
    {
        auto made = std::make_unique<CardDetailInspector>(nullptr, &store, loaded(store, card), std::move(onClose),
                                                          nullptr, backend.online);
        // An hour is longer than any test here waits, so the save timer does not fire. What
        // reaches the server got there by a flush, a close or a delete, not by the delay running
        // out.
        made->editor()->setSaveDelay(std::chrono::hours(1));
        made->show();
        return made;
    }
};


// Searches the widgets of the whole process, for modes and notices that need not be children of
// the widget at hand. An empty name accepts the first widget of type T. Hidden widgets are found
// too, so callers check visibility themselves, and null means that none exists. With several
// matches the choice is arbitrary, since allWidgets() promises no order.
template <typename T = QWidget>
T *anywhere(const QString &name = QString())
{
    for (QWidget *widget : QApplication::allWidgets()) {
        if (auto *found = qobject_cast<T *>(widget); found && (name.isEmpty() || widget->objectName() == name))
            return found;
    }
    return nullptr;
}

} // namespace

// Qt Test runs the private slots in the order declared. Each test signs in a user under a tag of
// its own and builds its own board and card, so rows left by one test do not show up in the store
// of the next.
class TestCardInspectorEndToEnd : public QObject
{
    Q_OBJECT

private slots:
    // Runs once, before the first test. Emptying the settings keeps values stored by an earlier
    // run from changing how the widgets start.
    void initTestCase()
    {
        AuthSessionHarness::isolateProcess();
        QStandardPaths::setTestModeEnabled(true);
        QSettings().clear();
    }
    // Runs before each test and before each data row. The registry is shared by the whole process,
    // so an entry left by a test that failed halfway would upset the exact counts checked below.
    void init() { PendingSaveRegistry::reset(); }

    // Makes nine edits through the inspector's own controls, lets the save timer send them, then
    // compares the columns of the card's row one by one.
    void everyPropertyReachesTheServer()
    {
        SignedInBackend backend("inspector-edit");
        const QString board = newBoard(backend.user.id, "Channel");
        const QString card = newCard(board, backend.user.id, "Draft title");
        BoardsStore store(backend.online, backend.user.id, std::nullopt);
        await(store.listBoards());
        QTRY_COMPARE_WITH_TIMEOUT(store.cards().size(), 1, patience);

        CardDetailInspector inspector(nullptr, &store, loaded(store, card), {}, nullptr, backend.online);
        // Short enough that saving starts soon after the last edit. The value is set before the
        // first edit, so no edit waits for the default delay.
        inspector.editor()->setSaveDelay(std::chrono::milliseconds(30));
        inspector.resize(420, 900);
        inspector.show();
        QVERIFY(QTest::qWaitForWindowExposed(&inspector));

        // The blanks at both ends are deliberate: the column is expected to hold "Final title", so
        // saving has to trim them.
        inspector.titleField()->setPlainText(QStringLiteral("  Final title "));
        chooseFromInspectorMenu(&inspector, QStringLiteral("statusPill"), QStringLiteral("statusMenu"),
                    QStringLiteral("In editing"));
        chooseFromInspectorMenu(&inspector, QStringLiteral("platformPill"), QStringLiteral("platformMenu"),
                    QStringLiteral("TikTok"));
        chooseFromInspectorMenu(&inspector, QStringLiteral("priorityPill"), QStringLiteral("priorityMenu"),
                    QStringLiteral("Urgent"));
        auto *due = inspector.findChild<DueDateControl *>();
        QVERIFY(due);
        // The argument counts days from today: 1 is tomorrow, the same day that
        // CardDueDay::fromToday(1) gives in the check below.
        due->setDueDate(1);
        auto *post = inspector.findChild<CardPostGroup *>();
        post->captionField()->setPlainText(QStringLiteral("Caption text"));
        post->hashtagsField()->setPlainText(QStringLiteral("#one #two"));
        auto *links = inspector.findChild<CardReferenceLinks *>();
        links->addLink(QStringLiteral("example.com:8080/x"), QStringLiteral("Spec sheet"));
        auto *taxonomy = inspector.findChild<CardTaxonomyRow *>();
        taxonomy->startNewType();
        // Typed with a capital, stored in lower case: the tags column reads {vlog}, the text form
        // of a PostgreSQL array with one element.
        taxonomy->newTypeField()->setText(QStringLiteral("Vlog"));
        taxonomy->commitNewType();
        // Checked before waiting for Saved. Without it the wait could be met by a state that had
        // never seen the edits.
        QCOMPARE(inspector.saveChip()->state(), CardSaveState::Unsaved);
        // The whole series of edits makes a single entry, because the registry counts inspectors
        // with something to save, not changed fields.
        QVERIFY(PendingSaveRegistry::count() == 1);

        QTRY_COMPARE_WITH_TIMEOUT(inspector.saveChip()->state(), CardSaveState::Saved, patience);
        QVERIFY(!inspector.editor()->saveError());
        QCOMPARE(column(card, "title"), QStringLiteral("Final title"));
        QCOMPARE(column(card, "status"), QStringLiteral("in_editing"));
        QCOMPARE(column(card, "platform"), QStringLiteral("tiktok"));
        QCOMPARE(column(card, "priority"), QStringLiteral("urgent"));
        // Only the first ten characters, the year, month and day, are compared, so a time of day
        // after them does not matter.
        QCOMPARE(column(card, "due_date").left(10), CardDueDay::format(CardDueDay::fromToday(1)));
        QCOMPARE(column(card, "caption"), QStringLiteral("Caption text"));
        QCOMPARE(column(card, "hashtags"), QStringLiteral("#one #two"));
        QCOMPARE(column(card, "tags"), QStringLiteral("{vlog}"));
        QVERIFY(column(card, "reference_links").contains(QStringLiteral("https://example.com:8080/x")));
        // A finished save takes its entry out again; an entry left behind would still be waiting
        // when the app quits.
        QVERIFY(PendingSaveRegistry::isEmpty());
    }

    // With the save delay at an hour, flushing the registry is the only way the typed title can
    // reach the row.
    void quitStoresAnUnsavedEdit()
    {
        CardOnBoard f("inspector-quit", "Before");
        auto inspector = f.inspector();
        inspector->titleField()->setPlainText(QStringLiteral("Typed before quitting"));
        QCOMPARE(PendingSaveRegistry::count(), 1);
        QVERIFY(await(PendingSaveRegistry::flushAll()));
        QCOMPARE(column(f.card, "title"), QStringLiteral("Typed before quitting"));
    }

    // Two inspectors of one card both hold unsaved text when one of them deletes the card. The
    // steps check the registry after the delete, after the first inspector is destroyed and after
    // the second.
    void deletingACardWithUnsavedEditsLetsTheAppQuit()
    {
        CardOnBoard f("inspector-delete", "Doomed");
        const QString card = f.card;
        // Declared before the panel, whose close action holds a reference to it, so it is still
        // alive whenever that action runs.
        bool closed = false;
        auto panel = f.inspector([&closed] { closed = true; });
        auto window = f.inspector();
        panel->titleField()->setPlainText(QStringLiteral("Unsaved in the panel"));
        window->titleField()->setPlainText(QStringLiteral("Unsaved in the window"));
        QCOMPARE(PendingSaveRegistry::count(), 2);

        // Runs the deletion itself, past the question to the user. By the time it has finished the
        // close action must have run, and both entries must be gone: the window's too, although
        // only the panel was told to delete.
        await(panel->confirmDelete());
        QVERIFY(closed);
        QVERIFY(PendingSaveRegistry::isEmpty());
        panel.reset();
        // Destroying the panel must not register its unsaved caption or title again for a row that
        // no longer exists.
        QVERIFY(PendingSaveRegistry::isEmpty());
        // The window's final save reaches no row: nothing left to save, nothing holds the quit.
        window.reset();
        // Waits instead of checking at once, since the save started by the window's destruction
        // ends only when the server has answered.
        QTRY_VERIFY_WITH_TIMEOUT(PendingSaveRegistry::isEmpty(), patience);
        // Flushing with nothing registered still has to report success, as the quit depends on
        // that answer.
        QVERIFY(await(PendingSaveRegistry::flushAll()));
        QVERIFY(sql("SELECT count(*) FROM public.planner_cards WHERE id = $1::uuid", {card.toUtf8()}).value(0).value(0)
                == QStringLiteral("0"));
    }

    // Both inspectors load the card before either edits it, so each holds the other's field as
    // still empty. A save that wrote the whole card would blank the caption or the hashtags again;
    // both survive only if a save sends just the fields its own draft changed.
    void panelAndWindowKeepBothDrafts()
    {
        CardOnBoard f("inspector-twice", "Shared");
        const QString card = f.card;
        auto panelInspector = f.inspector();
        auto windowInspector = f.inspector();
        CardDetailInspector &panel = *panelInspector;
        CardDetailInspector &window = *windowInspector;
        panel.findChild<CardPostGroup *>()->captionField()->setPlainText(QStringLiteral("From the panel"));
        window.findChild<CardPostGroup *>()->hashtagsField()->setPlainText(QStringLiteral("#fromthewindow"));
        QCOMPARE(PendingSaveRegistry::count(), 2);
        QVERIFY(await(PendingSaveRegistry::flushAll()));
        QCOMPARE(column(card, "caption"), QStringLiteral("From the panel"));
        QCOMPARE(column(card, "hashtags"), QStringLiteral("#fromthewindow"));
    }

    void aCardOfAnotherBoardUsesItsOwnPipeline()
    {
        SignedInBackend backend("inspector-board");
        const QString active = newBoard(backend.user.id, "Active");
        const QString other = newBoard(backend.user.id, "Other");
        // Gives the second board a pipeline of two stages and one custom type. The label "Client
        // review" and its key "review" differ on purpose: the menu is searched by label, while the
        // status column must receive the key.
        sql("UPDATE public.planner_boards SET settings = $2::jsonb WHERE id = $1::uuid",
            {other.toUtf8(),
             QByteArrayLiteral(R"({"custom_tags":["Podcast cut"],"pipeline":[)"
                               R"({"key":"idea","label":"Idea","colorKey":"stone","visible":true},)"
                               R"({"key":"review","label":"Client review","colorKey":"teal","visible":true}]})")});
        const QString card = newCard(other, backend.user.id, "Elsewhere");
        BoardsStore store(backend.online, backend.user.id, std::nullopt);
        await(store.listBoards());
        // Selects the board the card is not on, so an inspector that took its stages from the
        // selected board would offer the wrong menu.
        store.selectBoard(active);
        CardDetailInspector inspector(nullptr, &store, loaded(store, card), {}, nullptr, backend.online);
        QTRY_VERIFY_WITH_TIMEOUT(inspector.board().has_value(), patience);
        QCOMPARE(inspector.board()->id, other);
        // The list is compared whole: the suggestions must be exactly the custom_tags of the
        // card's own board, with none from the selected one.
        QCOMPARE(inspector.typeSuggestions(), QList<QString>{QStringLiteral("Podcast cut")});
        inspector.editor()->setSaveDelay(std::chrono::milliseconds(20));
        inspector.show();
        chooseFromInspectorMenu(&inspector, QStringLiteral("statusPill"), QStringLiteral("statusMenu"),
                    QStringLiteral("Client review"));
        QTRY_COMPARE_WITH_TIMEOUT(column(card, "status"), QStringLiteral("review"), patience);
        QVERIFY(!inspector.isFinalStage());

        // A board the store has not listed is read by its id.
        BoardsStore unlisted(backend.online, backend.user.id, std::nullopt);
        CardDetailInspector fetched(nullptr, &unlisted, loaded(unlisted, card), {}, nullptr, backend.online);
        QTRY_VERIFY_WITH_TIMEOUT(fetched.board().has_value(), patience);
        QCOMPARE(fetched.board()->id, other);
        // The card now stands in the board's last stage.
        QVERIFY(fetched.isFinalStage());
    }

    // Uses a full session instead of a bare store, because the panel factory and the card windows
    // are both built from one.
    void aCardOpenedFromTheBoardIsEditedInItsPanel()
    {
        const BackendFixture::User user = BackendFixture::signedInUser(QStringLiteral("inspector-board-panel"));
        const QString board = newBoard(user.id, "Panel board");
        const QString card = newCard(board, user.id, "On the board");
        AuthSessionHarness::Session s;
        await(s->signIn(user.email, AuthSessionHarness::password, std::nullopt));
        QTRY_VERIFY_WITH_TIMEOUT(s->boardsStore(), patience);
        BoardsStore *store = s->boardsStore();
        await(store->listBoards());
        QTRY_COMPARE_WITH_TIMEOUT(store->cards().size(), 1, patience);

        DeepLinkRouter router;
        BoardsScreen screen(store, s.session.get(), &router);
        // Set before selectCard(), since the panel made for the selection is expected to be a
        // CardPanel, which is what this factory supplies.
        screen.setCardPanelFactory(cardPanelFactory(s.session.get()));
        screen.resize(1180, 780);
        screen.show();
        screen.selectCard(store->cards().first());
        auto *panel = qobject_cast<CardPanel *>(screen.panelContent());
        QVERIFY(panel);
        // The panel exists at once, but its inspector comes later; inspector() is used only after
        // this wait.
        QTRY_COMPARE_WITH_TIMEOUT(panel->showing(), CardPanel::Showing::Inspector, patience);
        CardDetailInspector *inspector = panel->inspector();
        inspector->editor()->setSaveDelay(std::chrono::milliseconds(20));
        chooseFromInspectorMenu(inspector, QStringLiteral("priorityPill"), QStringLiteral("priorityMenu"), QStringLiteral("Low"));
        inspector->findChild<CardPostGroup *>()->captionField()->setPlainText(
            QStringLiteral("Edited beside the board"));
        // The priority was chosen before the caption was typed. Once the caption is on the server
        // the priority must be there as well, so the next check needs no wait of its own.
        QTRY_COMPARE_WITH_TIMEOUT(column(card, "caption"), QStringLiteral("Edited beside the board"), patience);
        QCOMPARE(column(card, "priority"), QStringLiteral("low"));

        // "Open in New Window" opens the card's own window, and asked again brings the same one forward.
        screen.setCardWindowOpener(CardWindow::opener(s.session.get()));
        screen.openCardWindow(store->cards().first());
        screen.openCardWindow(store->cards().first());
        QList<CardWindow *> windows;
        for (QWidget *top : QApplication::topLevelWidgets()) {
            if (auto *window = qobject_cast<CardWindow *>(top))
                windows.append(window);
        }
        QCOMPARE(windows.size(), 1);
        // The pointer turns null when the window is deleted, which is how the wait after close()
        // sees that the window is really gone and not just hidden.
        QPointer<CardWindow> window = windows.first();
        QTRY_COMPARE_WITH_TIMEOUT(window->showing(), CardWindow::Showing::Inspector, patience);
        QCOMPARE(window->inspector()->editor()->card().id, card);
        window->close();
        QTRY_VERIFY_WITH_TIMEOUT(!window, patience);

        // "Done" closes the panel: the selection clears.
        inspector->done();
        QTRY_VERIFY_WITH_TIMEOUT(!screen.selectedCard(), patience);
    }

    // A mode open on a card's content closes with the card, whether its "Done" (reached through the
    // accessibility interface, as under focus mode) closed it or the card was deleted on another
    // device: no crash, what was typed under focus mode reaches the card, and a notice says why.
    void modesCloseWithTheirCard_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<bool>("deletedElsewhere");
        // Five modes, each closed in two ways, make ten rows. The mode's text is also the expected
        // start of the notice, for example "Comments closed with it.", so it has to match the
        // wording shown to the user.
        for (const char *mode : {"Focus mode", "Teleprompter", "Version history", "Comments", "Checklist templates"}) {
            QTest::addRow("%s, done", mode) << QString::fromLatin1(mode) << false;
            QTest::addRow("%s, deleted elsewhere", mode) << QString::fromLatin1(mode) << true;
        }
    }

    void modesCloseWithTheirCard()
    {
        QFETCH(QString, mode);
        QFETCH(bool, deletedElsewhere);
        // Static, so it keeps counting across the data rows: inspector-modes-1, inspector-modes-2
        // and so on. Each row thus signs in a new user who has exactly one card.
        static int run = 0;
        const BackendFixture::User user =
            BackendFixture::signedInUser(QStringLiteral("inspector-modes-%1").arg(++run));
        const QString card = newCard(newBoard(user.id, "Modes board"), user.id, "Under a mode");
        AuthSessionHarness::Session s;
        await(s->signIn(user.email, AuthSessionHarness::password, std::nullopt));
        QTRY_VERIFY_WITH_TIMEOUT(s->boardsStore(), patience);
        BoardsStore *store = s->boardsStore();
        await(store->listBoards());
        QTRY_COMPARE_WITH_TIMEOUT(store->cards().size(), 1, patience);

        // The main window's content, with its focus host, and the boards screen in it.
        QWidget window;
        auto *layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        DeepLinkRouter router;
        auto *screen = new BoardsScreen(store, s.session.get(), &router, &window);
        layout->addWidget(screen);
        // Focus mode is presented by this host over the window's content, so the host is installed
        // before a script field asks for it.
        ScriptFocusHost *host = ScriptFocusHost::install(&window);
        screen->setCardPanelFactory(cardPanelFactory(s.session.get()));
        window.resize(1180, 780);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        screen->selectCard(store->cards().first());
        auto *panel = qobject_cast<CardPanel *>(screen->panelContent());
        QVERIFY(panel);
        QTRY_COMPARE_WITH_TIMEOUT(panel->showing(), CardPanel::Showing::Inspector, patience);
        // Guarded because the inspector is expected to be destroyed during the test; the wait near
        // the end looks for this pointer to become null.
        const QPointer<CardDetailInspector> inspector = panel->inspector();
        inspector->editor()->setSaveDelay(std::chrono::milliseconds(20));
        auto *field = inspector->findChild<ScriptField *>(QStringLiteral("scriptField"));
        QVERIFY(field);

        // Holds whichever widget the mode put up. It is guarded because closing a mode may delete
        // its widget or merely hide it, and both count as closed below.
        QPointer<QWidget> open;
        if (mode == QLatin1String("Focus mode")) {
            field->openFocusMode();
            QVERIFY(host->isPresented());
            open = host->mode();
            // Still within the pause of typing: nothing committed yet.
            QTest::keyClicks(host->mode()->editor(), QStringLiteral("Typed under focus mode"));
        } else if (mode == QLatin1String("Teleprompter")) {
            field->teleprompterButton()->click();
            open = anywhere(QStringLiteral("teleprompter"));
        } else if (mode == QLatin1String("Version history")) {
            field->historyButton()->click();
            open = anywhere(QStringLiteral("versionHistorySheet"));
        } else if (mode == QLatin1String("Comments")) {
            auto *comments = inspector->findChild<CardScriptCommentsButton *>();
            // The comments button is not visible from the start, so the sheet is opened only once
            // it has appeared.
            QTRY_VERIFY_WITH_TIMEOUT(comments->isVisible(), patience);
            comments->openSheet();
            open = anywhere<CardScriptCommentsSheet>();
        } else {
            auto *checklist = inspector->findChild<CardChecklistSection *>();
            QVERIFY(checklist);
            checklist->openManager();
            open = checklist->manager();
        }
        // Makes sure that a mode was really found. A null pointer here would let the later check
        // for a closed mode pass without anything having been open.
        QVERIFY(open);
        QTRY_VERIFY_WITH_TIMEOUT(open->isVisible(), patience);

        if (deletedElsewhere) {
            // Deletes the row behind the store's back, as another device would. The store still
            // lists the card until it loads its cards again.
            sql("DELETE FROM public.planner_cards WHERE id = $1::uuid", {card.toUtf8()});
            // What the deletion's realtime notice starts.
            await(store->loadCards());
        } else {
            // Presses "Done" through its accessible action instead of a mouse click, so the press
            // reaches the button even while a mode covers it.
            QAccessibleInterface *done =
                QAccessible::queryAccessibleInterface(inspector->findChild<QWidget *>(QStringLiteral("doneButton")));
            QVERIFY(done && done->actionInterface());
            done->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        }
        QTRY_VERIFY_WITH_TIMEOUT(!screen->selectedCard(), patience);
        QTRY_VERIFY_WITH_TIMEOUT(!inspector, patience);
        QTRY_VERIFY_WITH_TIMEOUT(!open || !open->isVisible(), patience);
        // Checked for all five modes: whichever was open, the focus host must not be left covering
        // the window.
        QVERIFY(!host->isPresented());
        // The notice is looked for in the whole process, because the inspector it speaks of has
        // been destroyed by now.
        QTRY_VERIFY_WITH_TIMEOUT(anywhere<OAlert>(QStringLiteral("cardModesClosedNotice")), patience);
        const OAlert *notice = anywhere<OAlert>(QStringLiteral("cardModesClosedNotice"));
        QCOMPARE(notice->title(),
                 deletedElsewhere ? QStringLiteral("The card was deleted") : QStringLiteral("The card was closed"));
        QVERIFY2(notice->message().startsWith(mode + QStringLiteral(" closed with it.")), qPrintable(notice->message()));
        // Only where the card still exists. After a deletion there is no row left for the typed
        // text to be read from.
        if (mode == QLatin1String("Focus mode") && !deletedElsewhere)
            QTRY_VERIFY_WITH_TIMEOUT(column(card, "script").contains(QStringLiteral("Typed under focus mode")), patience);
        QTRY_VERIFY_WITH_TIMEOUT(PendingSaveRegistry::isEmpty(), patience);
        // Removed by hand so that the next data row, which searches all widgets by the same name,
        // finds its own notice and not this one.
        delete notice;
    }

    // A card opened while offline: each section that cannot read its part says so in its own
    // place, once, and no alert comes up over the card; the layout changing around the sections
    // leaves each line where it is.
    void aCardOpenedOfflineRaisesNoAlert()
    {
        const BackendFixture::User user = BackendFixture::signedInUser(QStringLiteral("inspector-offline-open"));
        const QString card = newCard(newBoard(user.id, "Offline board"), user.id, "Shoot day");
        // Stands between the session and the test server, and can be cut and restored. Both
        // addresses in the session's configuration lead through it, so cutting it takes the whole
        // session offline.
        FlakyLink link(AuthSessionHarness::fixturePort().toUShort());
        AuthSessionHarness::Session s(std::make_shared<InMemorySessionStorage>(),
                                      SupabaseConfig{link.url(), BackendFixture::info().key, link.url()});
        await(s->signIn(user.email, AuthSessionHarness::password, std::nullopt));
        QTRY_VERIFY_WITH_TIMEOUT(s->boardsStore() && s->cardVoiceNotesStore(), patience);
        // The layout has to be loaded while the link is up, because a section is hidden later in
        // the test with the link down.
        QTRY_VERIFY_WITH_TIMEOUT(s->cardSections() && s->cardSections()->isAvailable(), patience);
        BoardsStore *store = s->boardsStore();
        // Fetched while still online. Offline the fetch would find nothing, and loaded() would end
        // the run.
        const PlannerCard opened = loaded(*store, card);

        // Cut before the inspector is built, so its sections make their very first reads without a
        // connection.
        link.setUp(false);
        CardDetailInspector inspector(s.session.get(), store, opened, {}, nullptr, s.supabase);
        inspector.resize(420, 1400);
        inspector.show();
        QVERIFY(QTest::qWaitForWindowExposed(&inspector));
        // Guarded pointers to the very labels of the first layout. If a later layout replaced a
        // label with a new one, the pointer would turn null and the checks at the end would fail.
        const QPointer<QLabel> checklist = inspector.findChild<QLabel *>(QStringLiteral("checklistLoadFailure"));
        const QPointer<QLabel> voice = inspector.findChild<QLabel *>(QStringLiteral("voiceLoadFailure"));
        QVERIFY(checklist && voice);
        QTRY_VERIFY_WITH_TIMEOUT(checklist && voice && !checklist->text().isEmpty() && !voice->text().isEmpty(),
                                 patience);
        // Whatever else the opening tries has had its moment to fail.
        QTest::qWait(1500);
        // Collects the title and message of each visible alert instead of just counting, so a
        // failure prints which alert came up.
        QStringList alerts;
        for (QWidget *widget : QApplication::allWidgets()) {
            if (auto *alert = qobject_cast<OAlert *>(widget); alert && alert->isVisible())
                alerts.append(alert->title() + QStringLiteral(": ") + alert->message());
        }
        QVERIFY2(alerts.isEmpty(), qPrintable(alerts.join(u'\n')));
        QCOMPARE(inspector.findChildren<QLabel *>(QStringLiteral("voiceLoadFailure")).size(), 1);

        // Hiding a section offline is put back when its write fails: the stack is laid out twice.
        await(CardSectionsLayout::setHidden(s->cardSections(), CardSection::References, true));
        // Objects released with deleteLater() may still be alive at this point. Delivering the
        // pending deletions now makes a discarded label really disappear, so the guarded pointers
        // tell the truth.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(checklist && voice);
        QVERIFY(!checklist->text().isEmpty() && !voice->text().isEmpty());
        // The link comes back before the inspector and the session are destroyed at the end of the
        // scope.
        link.setUp(true);
    }

    // Follows a layout change along both of its paths: from the sheet through the shared store to
    // the profile row, and from the same store to the section stack of a card that is already
    // open.
    void layoutSheetChangesReachTheProfileAndEveryOpenCard()
    {
        const BackendFixture::User user = BackendFixture::signedInUser(QStringLiteral("inspector-layout"));
        const QString card = newCard(newBoard(user.id, "Layout board"), user.id, "Laid out");
        AuthSessionHarness::Session s;
        await(s->signIn(user.email, AuthSessionHarness::password, std::nullopt));
        QTRY_VERIFY_WITH_TIMEOUT(s->cardSections() && s->cardSections()->isAvailable(), patience);
        CardSectionsStore *layout = s->cardSections();
        // Required for the move further down; without it the order could not be changed at all.
        QVERIFY(layout->canMove());

        QPointer<CardWindow> window = new CardWindow(s.session.get(), card);
        window->show();
        QTRY_COMPARE_WITH_TIMEOUT(window->showing(), CardWindow::Showing::Inspector, patience);
        auto *stack = window->findChild<CardSectionStack *>();
        QVERIFY(stack);
        // The checklist must be showing at the start, or finding it hidden after the toggle would
        // prove nothing.
        QVERIFY(!stack->hiddenSections().contains(CardSection::Checklist));

        CardSectionsSheet sheet(layout, allCases<CardSection>());
        // The second argument says whether the section is shown, so false hides it.
        sheet.toggle(CardSection::Checklist, false);
        QTRY_COMPARE_WITH_TIMEOUT(profileColumn(user.id, "planner_hidden_card_sections"),
                                  QStringLiteral("[\"checklist\"]"), patience);
        // The open card takes up the change without being reopened or told about it by the test.
        QTRY_VERIFY(stack->hiddenSections().contains(CardSection::Checklist));
        QTRY_VERIFY(!sheet.findChild<QCheckBox *>(QStringLiteral("switch-checklist"))->isChecked());
        QVERIFY(sheet.resetButton()->isEnabled());

        // Dropping the script's row on the first place puts the script first, for every card.
        const QList<CardSection> before = CardSectionsLayout::orderedSections(layout);
        // Takes a list of row indexes and the place to drop them. The script's index is looked up
        // in the current order, so the test does not depend on where the script usually stands.
        sheet.moveRows({before.indexOf(CardSection::Script)}, 0);
        QTRY_VERIFY_WITH_TIMEOUT(profileColumn(user.id, "planner_card_section_order").startsWith("[\"script\""),
                                 patience);
        QCOMPARE(CardSectionsLayout::orderedSections(layout).first(), CardSection::Script);

        // "Reset" asks first; confirmed, hidden sections show again and the order is the usual one.
        sheet.confirmReset();
        // The alert is a child of the sheet, and nothing is reset until its button with the
        // default role is clicked.
        auto *resetAlert = sheet.findChild<OAlert *>();
        QVERIFY(resetAlert);
        QCOMPARE(resetAlert->title(), QStringLiteral("Reset the card layout?"));
        resetAlert->button(OAlert::Role::Default)->click();
        // Reset stores empty arrays: "[]" is expected, not the empty text that a NULL column would
        // give.
        QTRY_COMPARE_WITH_TIMEOUT(profileColumn(user.id, "planner_hidden_card_sections"), QStringLiteral("[]"),
                                  patience);
        QTRY_COMPARE_WITH_TIMEOUT(profileColumn(user.id, "planner_card_section_order"), QStringLiteral("[]"), patience);
        QTRY_VERIFY(stack->hiddenSections().isEmpty());
        // With no stored order the sections fall back to the order of the enumeration itself.
        QCOMPARE(CardSectionsLayout::orderedSections(layout), allCases<CardSection>());
        window->close();
    }

    // Opens three windows by id: a card that exists, a text that is no id, and a well-formed id
    // without a card. The first one is then renamed and closed with "Done".
    void cardWindowFindsItsCardOrSaysSo()
    {
        const BackendFixture::User user = BackendFixture::signedInUser(QStringLiteral("inspector-window"));
        const QString board = newBoard(user.id, "Window board");
        const QString card = newCard(board, user.id, "In a window");
        AuthSessionHarness::Session s;
        await(s->signIn(user.email, AuthSessionHarness::password, std::nullopt));
        QTRY_VERIFY_WITH_TIMEOUT(s->boardsStore(), patience);

        // Windows delete themselves when they close.
        QPointer<CardWindow> window = new CardWindow(s.session.get(), card);
        window->show();
        QTRY_COMPARE_WITH_TIMEOUT(window->showing(), CardWindow::Showing::Inspector, patience);
        QCOMPARE(window->inspector()->editor()->card().title, QStringLiteral("In a window"));

        // Only a well-formed id reaches a filter; a missing card says so without an error.
        QPointer<CardWindow> malformed = new CardWindow(s.session.get(), QStringLiteral("1 or 1=1"));
        malformed->show();
        // Compared without waiting: a text that is not a UUID has to be turned down at once,
        // before any answer from the server could arrive.
        QCOMPARE(malformed->showing(), CardWindow::Showing::NotFound);
        // A random UUID is well formed but belongs to no card, so this window has to ask the
        // server first, hence the wait. The braces that toString() adds by default are left out.
        QPointer<CardWindow> deleted
            = new CardWindow(s.session.get(), QUuid::createUuid().toString(QUuid::WithoutBraces));
        deleted->show();
        QTRY_COMPARE_WITH_TIMEOUT(deleted->showing(), CardWindow::Showing::NotFound, patience);
        malformed->close();
        deleted->close();

        // Done closes the window once the edit is saved.
        window->inspector()->titleField()->setPlainText(QStringLiteral("Renamed in the window"));
        // Called straight after typing, while the title is still unsaved, so "Done" has to save
        // first and close afterwards.
        window->inspector()->done();
        QTRY_VERIFY_WITH_TIMEOUT(!window, patience);
        // Read without waiting: the window is gone by now, and it may only go once the title has
        // been stored.
        QCOMPARE(column(card, "title"), QStringLiteral("Renamed in the window"));
    }
};

// Supplies main() with the application object and runs the class. As the class is declared in a
// .cpp file, its generated moc code has to be included at the end of this same file.
QTEST_MAIN(TestCardInspectorEndToEnd)
#include "tst_cardinspectore2e.moc"
