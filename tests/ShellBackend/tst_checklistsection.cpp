// A card's checklist section, template picker and template manager in a signed-in session over
// the local backend: everything the user does is checked on the server, changes from elsewhere
// arrive through realtime, and pictures of each screen are taken in both appearances.

#include "OlvarUI/Components/GrowingTextEdit.h"
#include "OlvarApp/Checklist/CardChecklistSection.h"
#include "OlvarApp/Checklist/ChecklistRow.h"
#include "OlvarApp/Checklist/ChecklistSectionParts.h"
#include "OlvarApp/Checklist/ChecklistSettings.h"
#include "OlvarApp/Checklist/ChecklistTemplateEditor.h"
#include "OlvarApp/Checklist/ChecklistTemplateManager.h"
#include "OlvarApp/Checklist/ChecklistTemplatePicker.h"
#include "OlvarApp/Checklist/ChecklistTypedConfirmation.h"
#include "OlvarApp/Shell/ShellLook.h"
#include "OlvarData/CardChecklist/CardChecklistStore.h"
#include "OlvarData/Team/TeamStore.h"
#include "OlvarUI/Components/OButton.h"
#include "tests/OlvarDataBackend/AuthSessionHarness.h"
#include "tests/OlvarDataBackend/CardStoresBackend.h"
#include "tests/OlvarDataBackend/FlakyLink.h"
#include "tests/OlvarDataBackend/SignedInBackend.h"
#include "tests/OlvarUI/Pictures.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMimeData>
#include <QPushButton>
#include <QSettings>
#include <QStandardPaths>
#include <QTest>
#include <QVBoxLayout>

using namespace BackendFixture;

namespace {

constexpr int patience = 30000;

QStringList storedTitles(const QString &card, const QString &where = QStringLiteral("true"))
{
    QStringList out;
    for (const QStringList &row :
         sql(QStringLiteral("SELECT title FROM public.planner_card_checklist_items WHERE card_id = $1 AND %1 "
                            "ORDER BY position, created_at")
                 .arg(where)
                 .toUtf8(),
             {card.toUtf8()}))
        out << row.first();
    return out;
}

QStringList shownTitles(const CardChecklistSection &section)
{
    QStringList out;
    for (ChecklistRow *row : section.rows())
        out << row->inputs().item.title;
    return out;
}

// The rows in the order Tab reaches them, coming from the section's header: starting at a row
// would wrap around the window and hide a row left behind where it was.
QList<ChecklistRow *> tabbedRows(CardChecklistSection &section)
{
    const QList<ChecklistRow *> rows = section.rows();
    QList<ChecklistRow *> out;
    QWidget *at = &section;
    do {
        if (auto *row = qobject_cast<ChecklistRow *>(at); row && rows.contains(row))
            out.append(row);
        at = at->nextInFocusChain();
    } while (at && at != &section && out.size() < rows.size());
    return out;
}

PlannerCard cardRow(const QString &id, const QString &title, qint64 total, std::optional<QString> workspace = {})
{
    PlannerCard card;
    card.id = id;
    card.title = title;
    card.checklistTotal = total;
    card.organizationId = std::move(workspace);
    return card;
}

// A signed-in session of the backend's user, and a window that holds one checklist section.
struct SignedIn
{
    SignedInBackend backend;
    AuthSessionHarness::Session session;

    explicit SignedIn(const QString &tag)
        : backend(tag)
    {
        await(session->signIn(backend.user.email, AuthSessionHarness::password, std::nullopt));
        if (!session->userID())
            qFatal("not signed in");
    }

    QString newCard() const { return CardStoresBackend::newCard(backend); }
};

struct Window
{
    QWidget frame;
    CardChecklistSection *section;

    Window(AuthSession *session, PlannerCard card)
    {
        auto *column = new QVBoxLayout(&frame);
        column->setContentsMargins(16, 16, 16, 16);
        section = new CardChecklistSection(session, std::move(card), &frame);
        column->addWidget(section);
        column->addStretch(1);
        frame.resize(420, 420);
        frame.show();
        if (!QTest::qWaitForWindowExposed(&frame))
            qFatal("no window");
    }
};

void drop(ChecklistRow *row, const QString &payload)
{
    QMimeData mime;
    mime.setText(payload);
    const QPoint at(row->width() / 2, 4);
    QDragEnterEvent enter(at, Qt::MoveAction, &mime, Qt::LeftButton, {});
    QApplication::sendEvent(row, &enter);
    QDropEvent dropped(QPointF(at), Qt::MoveAction, &mime, Qt::LeftButton, {});
    QApplication::sendEvent(row, &dropped);
}

// A picture in each appearance; a screen with enough text on it is also checked for legibility.
void picture(QWidget &widget, const QString &name, bool checkLegibility = true)
{
    for (const Appearance appearance : {Appearance::Light, Appearance::Dark}) {
        const QImage image = Pictures::render(widget, appearance, name);
        const QString fault = checkLegibility ? Pictures::legibilityFault(image, appearance) : QString();
        QVERIFY2(fault.isEmpty(), qPrintable(name + QStringLiteral(": ") + fault));
    }
    Pictures::setAppearance(Appearance::Light);
}

} // namespace

class TestChecklistSection : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        AuthSessionHarness::isolateProcess();
        QStandardPaths::setTestModeEnabled(true);
        QSettings().clear();
        ShellLook::applyAppearance(*qApp);
    }

    void cleanup() { ChecklistSettings::shared().setHideDone(false); }

    // Open an empty card, paste a list, tick, rename, drag, hide ticked, remove ticked.
    void aChecklistFromEmptyToDone()
    {
        SignedIn s("checklist-section");
        const QString card = s.newCard();
        Window w(s.session.session.get(), cardRow(card, "Spring haul", 0));
        CardChecklistSection &section = *w.section;
        QTRY_VERIFY_WITH_TIMEOUT(section.store() && section.store()->isLoaded(), patience);
        QCOMPARE(section.display(), ChecklistSectionRules::Display::Compact);
        picture(w.frame, "checklist-compact", false);

        QTest::mouseClick(section.addChecklistButton(), Qt::LeftButton);
        QCOMPARE(section.display(), ChecklistSectionRules::Display::Full);
        QVERIFY(section.composer()->hasFocus());

        // A pasted list goes in at once, without Return.
        section.composer()->insertPlainText("- [ ] Script\n- Film intro\r\n3) Edit");
        QTRY_COMPARE_WITH_TIMEOUT(storedTitles(card), QStringList({"Script", "Film intro", "Edit"}), patience);
        QVERIFY(section.composer()->toPlainText().isEmpty());
        QTRY_COMPARE(shownTitles(section), QStringList({"Script", "Film intro", "Edit"}));

        // Tick with a click on the box.
        QTest::mouseClick(section.rows()[0]->tickButton(), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(storedTitles(card, "is_done"), QStringList({"Script"}), patience);
        QTRY_COMPARE_WITH_TIMEOUT(section.countLabel()->text(), QStringLiteral("1/3"), patience);
        QCOMPARE(section.percentLabel()->text(), QStringLiteral("33%"));

        // Rename in place, Return commits.
        ChecklistRow *edit = section.rows()[2];
        QTest::keyClick(edit, Qt::Key_F2);
        edit->editField()->selectAll();
        QTest::keyClicks(edit->editField(), "Edit & colour");
        QTest::keyClick(edit->editField(), Qt::Key_Return);
        QTRY_COMPARE_WITH_TIMEOUT(storedTitles(card), QStringList({"Script", "Film intro", "Edit & colour"}), patience);

        // Dropping the last item on the first puts it above; a drop on itself or of other text
        // changes nothing.
        const QString last = section.rows()[2]->inputs().item.id;
        drop(section.rows()[0], last);
        QTRY_COMPARE_WITH_TIMEOUT(storedTitles(card), QStringList({"Edit & colour", "Script", "Film intro"}), patience);
        drop(section.rows()[0], section.rows()[0]->inputs().item.id);
        drop(section.rows()[1], QStringLiteral("Buy milk"));
        QTest::qWait(300);
        QCOMPARE(storedTitles(card), QStringList({"Edit & colour", "Script", "Film intro"}));
        QTRY_COMPARE(shownTitles(section), QStringList({"Edit & colour", "Script", "Film intro"}));
        // Tab follows the new order, the renamed row's editor included.
        QCOMPARE(tabbedRows(section), section.rows());
        picture(w.frame, "checklist-full");

        // Hiding ticked items hides them on every card, and turns moving off.
        ChecklistSettings::shared().setHideDone(true);
        QCOMPARE(shownTitles(section), QStringList({"Edit & colour", "Film intro"}));
        QVERIFY(section.hiddenButton()->isVisible());
        QCOMPARE(section.hiddenButton()->text(), QStringLiteral(u"1 ticked item hidden · Show"));
        QVERIFY(!section.rows()[0]->inputs().canReorder);
        QTest::mouseClick(section.hiddenButton(), Qt::LeftButton);
        QVERIFY(!section.hideDone());

        // Removing ticked items asks for the word, checked again on "Remove".
        section.confirmRemoveTicked();
        ChecklistTypedConfirmation *confirm = section.removeConfirmation();
        QVERIFY(confirm);
        QCOMPARE(confirm->windowTitle(), QStringLiteral("Remove 1 ticked item?"));
        QVERIFY(!confirm->confirmButton()->isEnabled());
        confirm->field()->setText(QStringLiteral("delete."));
        QVERIFY(!confirm->confirmButton()->isEnabled());
        confirm->field()->setText(QStringLiteral(" Delete\t"));
        QVERIFY(confirm->confirmButton()->isEnabled());
        QTest::mouseClick(confirm->confirmButton(), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(storedTitles(card), QStringList({"Edit & colour", "Film intro"}), patience);
        QTRY_COMPARE(section.noticeLabel()->text(), QStringLiteral("Removed 1 ticked item."));
        // The notice clears itself after four seconds.
        QTRY_VERIFY_WITH_TIMEOUT(!section.store()->notice().has_value(), 8000);

        // Folding hides the list and is remembered for the card.
        section.toggleFold();
        QVERIFY(section.isFolded());
        QVERIFY(section.rows().isEmpty() || !section.rows().first()->isVisible());
        QVERIFY(ChecklistSettings::isFolded(card));
        section.toggleFold();
        QVERIFY(!ChecklistSettings::isFolded(card));
    }

    // Opening a card while offline raised an alert titled "Checklist" over it, first for the
    // list and then again for the templates. The section says in its own place that the list
    // could not load, once, and no alert comes up.
    void aChecklistThatCannotLoadSaysSoInItsPlace()
    {
        SignedInBackend backend(QStringLiteral("checklist-offline-open"));
        FlakyLink link(AuthSessionHarness::fixturePort().toUShort());
        AuthSessionHarness::Session session(std::make_shared<InMemorySessionStorage>(),
                                            SupabaseConfig{link.url(), BackendFixture::info().key, link.url()});
        await(session->signIn(backend.user.email, AuthSessionHarness::password, std::nullopt));
        QVERIFY(session->userID());
        const QString card = CardStoresBackend::newCard(backend);
        link.setUp(false);

        Window w(session.session.get(), cardRow(card, "Offline", 3));
        CardChecklistSection &section = *w.section;
        QTRY_VERIFY_WITH_TIMEOUT(section.loadFailureLabel()->isVisible(), patience);
        QCOMPARE(section.loadFailureLabel()->text(), QStringLiteral("Couldn't load the checklist."));
        QCOMPARE(section.placeholderLines(), 0);
        // Whatever else the opening tries has had its moment to fail.
        QTest::qWait(500);
        QVERIFY(!section.errorAlert());
        QVERIFY(!section.store()->lastError());
        picture(w.frame, QStringLiteral("checklist-offline"), false);

        // Back online, the same card opened again shows its list and no failure.
        link.setUp(true);
        Window again(session.session.get(), cardRow(card, "Offline", 3));
        QTRY_VERIFY_WITH_TIMEOUT(again.section->store() && again.section->store()->isLoaded(), patience);
        QVERIFY(!again.section->loadFailureLabel()->isVisible());
        QVERIFY(!again.section->errorAlert());
    }

    // A failed add gives the typed lines back as one line, words apart.
    void aFailedAddGivesTheLinesBack()
    {
        SignedIn s("checklist-giveback");
        const QString card = s.newCard();
        Window w(s.session.session.get(), cardRow(card, "Offline", 0));
        CardChecklistSection &section = *w.section;
        QTRY_VERIFY_WITH_TIMEOUT(section.store() && section.store()->isLoaded(), patience);
        section.openEmpty();
        // The card is gone on the server: the insert is refused.
        sql("DELETE FROM public.planner_cards WHERE id = $1", {card.toUtf8()});
        section.composer()->insertPlainText("Buy milk\nCall mom");
        QTRY_COMPARE_WITH_TIMEOUT(section.composer()->toPlainText(), QStringLiteral("Buy milk Call mom"), patience);
        QTRY_VERIFY_WITH_TIMEOUT(section.errorAlert(), patience);
        QCOMPARE(section.errorAlert()->windowTitle(), QStringLiteral("Checklist"));
        section.errorAlert()->reject();
        QTRY_VERIFY(!section.store()->lastError());

        // Only blanks and a break: nothing is sent, and the field lets go of the focus.
        section.composer()->setPlainText(QStringLiteral("   "));
        section.composer()->setFocus();
        section.composer()->insertPlainText(QStringLiteral("\n"));
        QVERIFY(!ChecklistSectionRules::hasLineBreak(section.composer()->toPlainText()));
        QVERIFY(!section.composer()->hasFocus());
    }

    // Save a card's checklist as a template, apply it to a second card while a change arrives
    // from elsewhere, edit it in the manager and delete it.
    void templatesFromOneCardToAnother()
    {
        SignedIn s("checklist-templates");
        const QString first = s.newCard();
        sql("INSERT INTO public.planner_card_checklist_items (card_id, title, position) VALUES "
            "($1, 'Script', 0), ($1, 'Film', 1), ($1, 'Edit', 2)",
            {first.toUtf8()});
        {
            Window w(s.session.session.get(), cardRow(first, "Reel one", 3));
            CardChecklistSection &section = *w.section;
            QTRY_COMPARE_WITH_TIMEOUT(section.rows().size(), 3, patience);
            QTRY_VERIFY_WITH_TIMEOUT(section.store()->templatesLoaded(), patience);
            section.openTemplates();
            ChecklistTemplatePicker *picker = section.picker();
            QVERIFY(picker);
            QCOMPARE(picker->width(), ChecklistTemplatePicker::panelWidth);
            QTRY_COMPARE(picker->listStatus()->text(), QStringLiteral("No templates yet. Save a checklist you use often, "
                                                                      "then add it to any card in one tap."));
            QTest::mouseClick(picker->saveRow(), Qt::LeftButton);
            QVERIFY(picker->isSaving());
            QCOMPARE(picker->explanation()->text(),
                     QStringLiteral(u"3 items, in this order. Ticks aren’t saved. Only you will see this template."));
            QVERIFY(!picker->saveButton()->isEnabled());
            QTest::keyClicks(picker->nameField(), "Reel workflow");
            QVERIFY(picker->saveButton()->isEnabled());
            QTest::keyClick(picker->nameField(), Qt::Key_Return);
            QTRY_VERIFY_WITH_TIMEOUT(!section.picker(), patience);
            QCOMPARE(section.noticeLabel()->text(), QStringLiteral(u"Saved “Reel workflow” as a template."));
            QCOMPARE(sql("SELECT name FROM public.planner_checklist_templates WHERE user_id = $1",
                         {s.backend.user.id.toUtf8()}),
                     QList<QStringList>({{"Reel workflow"}}));

            // Saving again under the same name in other letters shows the clash.
            section.openTemplates();
            picker = section.picker();
            picker->startSaving();
            QTest::keyClicks(picker->nameField(), "reel WORKFLOW");
            QTest::keyClick(picker->nameField(), Qt::Key_Return);
            QTRY_VERIFY_WITH_TIMEOUT(picker->clash().has_value(), patience);
            QVERIFY(picker->replaceButton()->isVisible());
            QVERIFY(!picker->saveButton()->isEnabled());
            picture(*picker, "checklist-picker-clash");
            QTest::keyClicks(picker->nameField(), "!");
            QVERIFY(!picker->clash());
            picker->close();
        }

        const QString second = s.newCard();
        sql("INSERT INTO public.planner_card_checklist_items (card_id, title, position) VALUES ($1, 'film', 0)",
            {second.toUtf8()});
        Window w(s.session.session.get(), cardRow(second, "Reel two", 1));
        CardChecklistSection &section = *w.section;
        QTRY_COMPARE_WITH_TIMEOUT(section.rows().size(), 1, patience);
        section.openTemplates();
        ChecklistTemplatePicker *picker = section.picker();
        QTRY_COMPARE_WITH_TIMEOUT(picker->templateRows().size(), 1, patience);
        QCOMPARE(picker->templateRows().first()->accessibleName(), QStringLiteral("Reel workflow, Adds 2 of 3"));
        picture(*picker, "checklist-picker");
        // The panel is one of the application's windows on the accessibility bus: a screen reader
        // walks to it and presses its rows and actions there.
        Accessibility::install();
        QAccessibleInterface *application = QAccessible::queryAccessibleInterface(qApp);
        QAccessibleInterface *panel = nullptr;
        for (int i = 0; i < application->childCount(); ++i) {
            if (QAccessibleInterface *window = application->child(i); window && window->object() == picker)
                panel = window;
        }
        QVERIFY(panel);
        QStringList pressable;
        QList<QAccessibleInterface *> todo{panel};
        while (!todo.isEmpty()) {
            QAccessibleInterface *iface = todo.takeFirst();
            for (int i = 0; i < iface->childCount(); ++i)
                if (QAccessibleInterface *child = iface->child(i))
                    todo.append(child);
            if (iface->actionInterface()
                && iface->actionInterface()->actionNames().contains(QAccessibleActionInterface::pressAction()))
                pressable.append(iface->text(QAccessible::Name));
        }
        for (const char *name : {"Reel workflow, Adds 2 of 3", "Save this checklist as a template", "Manage templates"})
            QVERIFY2(pressable.contains(QLatin1String(name)), qPrintable(pressable.join(u'|')));

        // A change from elsewhere lands while the template is applied.
        sql("INSERT INTO public.planner_card_checklist_items (card_id, title, position) VALUES ($1, 'Thumbnail', 9)",
            {second.toUtf8()});
        QTest::mouseClick(picker->templateRows().first(), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(!section.picker(), patience);
        QCOMPARE(section.noticeLabel()->text(),
                 QStringLiteral(u"Added 2 items from “Reel workflow”. 1 was already on this card."));
        QCOMPARE(storedTitles(second).size(), 4);

        // The manager lists the template; its page edits and deletes it.
        section.openManager();
        ChecklistTemplateManager *manager = section.manager();
        QVERIFY(manager);
        QTRY_COMPARE_WITH_TIMEOUT(manager->list()->count(), 1, patience);
        QCOMPARE(manager->list()->item(0)->data(Qt::AccessibleTextRole).toString(),
                 QStringLiteral("Reel workflow, 3 items"));
        QVERIFY(manager->newButton()->isVisible());
        QVERIFY(!manager->emptyNewButton()->isVisible());
        manager->resize(480, 560);
        picture(*manager, "checklist-manager");
        const QString id = manager->list()->item(0)->data(Qt::UserRole).toString();
        manager->openTemplate(id);
        ChecklistTemplateEditor *editor = manager->pageEditor();
        QVERIFY(editor);
        QCOMPARE(editor->title(), QStringLiteral("Edit template"));
        QVERIFY(!editor->hasChanges());
        editor->nameField()->setText(QStringLiteral("Reel flow"));
        QVERIFY(editor->hasChanges());
        QVERIFY(!manager->backButton()->isVisible());
        manager->reject(); // refused while there are changes
        QVERIFY(manager->isVisible());
        picture(*manager, "checklist-editor");
        QTest::mouseClick(editor->saveButton(), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(sql("SELECT name FROM public.planner_checklist_templates WHERE id = $1",
                                      {id.toUtf8()}),
                                  QList<QStringList>({{"Reel flow"}}), patience);
        QTRY_VERIFY(!manager->isOnPage());

        manager->openTemplate(id);
        editor = manager->pageEditor();
        QTest::mouseClick(editor->addToCardButton(), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(editor->addedNote(), QStringLiteral("Everything is already on this card."), patience);
        editor->confirmDelete();
        picture(*editor->deleteConfirmation(), QStringLiteral("checklist-template-delete-confirmation"), false);
        editor->deleteConfirmation()->field()->setText(QStringLiteral("DELETE"));
        QTest::mouseClick(editor->deleteConfirmation()->confirmButton(), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(sql("SELECT count(*) FROM public.planner_checklist_templates WHERE id = $1",
                                      {id.toUtf8()}),
                                  QList<QStringList>({{"0"}}), patience);
        QTRY_VERIFY(!manager->isOnPage());
        QTRY_VERIFY(manager->emptyState()->isVisible());
        QVERIFY(manager->emptyNewButton()->isVisible());
        QVERIFY(!manager->newButton()->isVisible());
        QTest::mouseClick(manager->doneButton(), Qt::LeftButton);
        QTRY_VERIFY(!section.manager());
    }

    // The picker is a popup, which a screen reader meets only through the focus: the keyboard
    // lands on the first template that can be applied, stays on its template when the list is
    // made again, and steps through the rows as they are drawn; Return applies.
    void thePickerTakesTheKeyboard()
    {
        SignedIn s("checklist-picker-keys");
        const QString card = s.newCard();
        sql("INSERT INTO public.planner_card_checklist_items (card_id, title, position) VALUES ($1, 'Film', 0)",
            {card.toUtf8()});
        sql("INSERT INTO public.planner_checklist_templates (user_id, name, items) VALUES "
            "($1, 'Film only', '[{\"title\":\"film\"}]'), "
            "($1, 'Reel', '[{\"title\":\"Hook\"},{\"title\":\"Film\"}]'), "
            "($1, 'Shoot', '[{\"title\":\"Charge batteries\"},{\"title\":\"Pack the lights\"}]')",
            {s.backend.user.id.toUtf8()});
        Window w(s.session.session.get(), cardRow(card, "Keys", 1));
        CardChecklistSection &section = *w.section;
        QTRY_COMPARE_WITH_TIMEOUT(section.rows().size(), 1, patience);
        QTRY_VERIFY_WITH_TIMEOUT(section.store()->templatesLoaded(), patience);
        section.openTemplates();
        ChecklistTemplatePicker *picker = section.picker();
        QVERIFY(picker);
        const auto names = [picker] {
            QStringList out;
            for (QAbstractButton *row : picker->templateRows())
                out << row->accessibleName();
            return out;
        };
        const auto focused = [] { return QApplication::focusWidget() ? QApplication::focusWidget()->accessibleName() : QString(); };
        QTRY_COMPARE_WITH_TIMEOUT(names(), QStringList({"Film only, Already added", "Reel, Adds 1 of 2", "Shoot, 2 items"}),
                                  patience);
        // What a screen reader is told of a row: a button with its name, the dimmed one disabled.
        QAccessibleInterface *dimmed = QAccessible::queryAccessibleInterface(picker->templateRows().first());
        QCOMPARE(dimmed->role(), QAccessible::Button);
        QCOMPARE(dimmed->text(QAccessible::Name), QStringLiteral("Film only, Already added"));
        QVERIFY(dimmed->state().disabled);
        QTRY_COMPARE(focused(), QStringLiteral("Reel, Adds 1 of 2"));

        // "Shoot" was used elsewhere meanwhile: it moves to the top, and the keyboard stays on Reel.
        sql("UPDATE public.planner_checklist_templates SET last_used_at = now() WHERE name = 'Shoot'");
        await(section.store()->loadTemplates());
        QTRY_COMPARE(names(), QStringList({"Shoot, 2 items", "Film only, Already added", "Reel, Adds 1 of 2"}));
        QCOMPARE(focused(), QStringLiteral("Reel, Adds 1 of 2"));
        QVERIFY(picker->templateRows().last()->hasFocus());

        // Tab and the arrows follow the drawn order, past the dimmed row.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(focused(), QStringLiteral("Save this checklist as a template"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Up);
        QCOMPARE(focused(), QStringLiteral("Reel, Adds 1 of 2"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Up);
        QCOMPARE(focused(), QStringLiteral("Shoot, 2 items"));
        picture(*picker, "checklist-picker-keyboard");
        // Back from the save form returns to the template the keyboard was on.
        picker->startSaving();
        QVERIFY(picker->nameField()->hasFocus());
        QTest::mouseClick(picker->backButton(), Qt::LeftButton);
        QCOMPARE(focused(), QStringLiteral("Shoot, 2 items"));

        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QTRY_VERIFY_WITH_TIMEOUT(!section.picker(), patience);
        QCOMPARE(storedTitles(card), QStringList({"Film", "Charge batteries", "Pack the lights"}));
    }

    // A teammate's tick arrives through realtime.
    void aTeammatesTickArrives()
    {
        SignedIn owner("checklist-realtime");
        SignedInBackend teammate("checklist-teammate");
        const QString workspace = CardStoresBackend::newWorkspace(owner.backend, teammate, "editor");
        const QString card = CardStoresBackend::newCard(owner.backend, workspace);
        sql("INSERT INTO public.planner_card_checklist_items (card_id, title, position) VALUES ($1, 'Script', 0)",
            {card.toUtf8()});
        Window w(owner.session.session.get(), cardRow(card, "Live", 1, workspace));
        CardChecklistSection &section = *w.section;
        QTRY_COMPARE_WITH_TIMEOUT(section.rows().size(), 1, patience);
        QTRY_VERIFY_WITH_TIMEOUT(section.store()->isRealtimeRunning(), patience);
        QTest::qWait(500); // the channel joins
        // The owner lands in the new workspace, whose team then names the teammate.
        const auto teamNamesTheTeammate = [&] {
            const TeamStore *team = owner.session->teamStore();
            return team && std::any_of(team->members().cbegin(), team->members().cend(),
                                       [&](const TeamMember &m) { return m.userId == teammate.user.id; });
        };
        QTRY_VERIFY_WITH_TIMEOUT(teamNamesTheTeammate(), patience);

        CardChecklistStore theirs(teammate.online, teammate.user.id, card, workspace);
        await(theirs.load());
        QVERIFY(await(theirs.setDone(theirs.items().first(), true)));
        QTRY_VERIFY_WITH_TIMEOUT(section.rows().first()->inputs().item.isDone, patience);
        QCOMPARE(section.rows().first()->inputs().doneByName.value_or(QString()).section(QStringLiteral(u" · "), 0, 0),
                 QStringLiteral("Ticked by ") + teammate.user.email);
        QCOMPARE(section.percentLabel()->text(), QStringLiteral("All done"));
    }

    // An added line takes its place in the list and in the Tab order beside the rows already
    // there; a tick the server refuses puts back that row alone, and a tick made before it stays.
    void aRefusedTickPutsBackOnlyItsRow()
    {
        SignedInBackend owner("checklist-refuser");
        SignedIn member("checklist-member");
        const QString workspace = CardStoresBackend::newWorkspace(owner, member.backend, "editor");
        const QString card = CardStoresBackend::newCard(owner, workspace);
        sql("INSERT INTO public.planner_card_checklist_items (card_id, title, position) "
            "VALUES ($1, 'Script', 0), ($1, 'Film', 1), ($1, 'Edit', 2)",
            {card.toUtf8()});
        await(member.session->loadWorkspaces());
        await(member.session->switchWorkspace(workspace));
        QVERIFY(member.session->canEdit());
        Window w(member.session.session.get(), cardRow(card, "Shared", 3, workspace));
        CardChecklistSection &section = *w.section;
        QTRY_COMPARE_WITH_TIMEOUT(shownTitles(section), QStringList({"Script", "Film", "Edit"}), patience);
        const QList<ChecklistRow *> first = section.rows();

        section.composer()->insertPlainText(QStringLiteral("Publish\n"));
        QTRY_COMPARE_WITH_TIMEOUT(storedTitles(card), QStringList({"Script", "Film", "Edit", "Publish"}), patience);
        QCOMPARE(shownTitles(section), QStringList({"Script", "Film", "Edit", "Publish"}));
        QCOMPARE(section.rows().mid(0, 3), first);
        QCOMPARE(tabbedRows(section), section.rows());

        QTest::mouseClick(section.rows()[1]->tickButton(), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(storedTitles(card, "is_done"), QStringList({"Film"}), patience);
        QTRY_VERIFY_WITH_TIMEOUT(!section.store()->isWorking(), patience);

        // The member may only view from now on; the section still offers the tick.
        sql("UPDATE public.organization_members SET app_access = jsonb_build_object('planner', 'view') "
            "WHERE organization_id = $1 AND user_id = $2",
            {workspace.toUtf8(), member.backend.user.id.toUtf8()});
        QTest::mouseClick(section.rows()[0]->tickButton(), Qt::LeftButton);
        QVERIFY(section.rows()[0]->inputs().item.isDone);
        QCOMPARE(section.countLabel()->text(), QStringLiteral("2/4"));
        QTRY_VERIFY_WITH_TIMEOUT(section.errorAlert(), patience);
        section.errorAlert()->reject();
        QTRY_VERIFY_WITH_TIMEOUT(!section.rows()[0]->inputs().item.isDone, patience);
        QVERIFY(section.rows()[1]->inputs().item.isDone);
        QCOMPARE(section.countLabel()->text(), QStringLiteral("1/4"));
        QCOMPARE(section.percentLabel()->text(), QStringLiteral("25%"));
        QCOMPARE(section.rows().mid(0, 3), first);
        QCOMPARE(storedTitles(card, "is_done"), QStringList({"Film"}));
    }

    // A viewer of a workspace card sees its rows read only and no Templates button.
    void aViewerReadsOnly()
    {
        SignedInBackend owner("checklist-owner");
        SignedIn viewer("checklist-viewer");
        const QString workspace = CardStoresBackend::newWorkspace(owner, viewer.backend, "viewer", "view");
        const QString card = CardStoresBackend::newCard(owner, workspace);
        sql("INSERT INTO public.planner_card_checklist_items (card_id, title, position) VALUES ($1, 'Script', 0)",
            {card.toUtf8()});
        await(viewer.session->loadWorkspaces());
        await(viewer.session->switchWorkspace(workspace));
        QVERIFY(!viewer.session->canEdit());
        Window w(viewer.session.session.get(), cardRow(card, "Shared", 1, workspace));
        CardChecklistSection &section = *w.section;
        QTRY_COMPARE_WITH_TIMEOUT(section.rows().size(), 1, patience);
        QVERIFY(!section.templatesButton()->isVisible());
        QVERIFY(!section.optionsButton()->isVisible());
        QVERIFY(!section.addArea()->isVisible());
        QVERIFY(!section.rows().first()->tickButton()->isEnabled());
        QVERIFY(!section.store()->templatesLoaded()); // not even loaded for a viewer
    }

    // A failed template load shows the store's sentence in the picker and the manager, and
    // opening again retries.
    void aFailedTemplateLoadSaysSo()
    {
        SignedInBackend backend("checklist-loadfail");
        CardChecklistStore store(backend.offline(), backend.user.id, CardStoresBackend::newCard(backend), std::nullopt);
        const ChecklistPermissions rights{backend.user.id, true, true};
        ChecklistTemplatePicker picker(&store, rights, {}, {});
        ChecklistTemplateManager manager(&store, rights, "Card");
        await(store.loadTemplates());
        const QString sentence = store.templatesLoadError().value_or(QString());
        QVERIFY(!sentence.isEmpty());
        QCOMPARE(picker.listStatus()->text(), sentence);
        QVERIFY(!picker.listStatus()->isHidden());
        QCOMPARE(manager.status()->text(), sentence);
        QVERIFY(!manager.status()->isHidden());
    }
};

QTEST_MAIN(TestChecklistSection)
#include "tst_checklistsection.moc"
