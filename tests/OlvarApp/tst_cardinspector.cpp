// The inspector's controls offscreen: the stage, platform and priority menus, the due date, the
// post box, reference links, the taxonomy row and the section stack, and pictures of the whole.
#include "OlvarData/Backend/OlvarSupabase.h"
#include "OlvarData/AuthStorage/InMemoryAuthStorage.h"
#include "OlvarData/CardDraft/CardDraftEditor.h"
#include "OlvarData/CardSections/CardSectionsStore.h"
#include "OlvarApp/CardInspector/CardDetailInspector.h"
#include "OlvarApp/CardInspector/CardPostGroup.h"
#include "OlvarApp/CardInspector/CardPropertyControls.h"
#include "OlvarApp/SectionLook/CardReferenceLinks.h"
#include "OlvarApp/CardInspector/CardSectionStack.h"
#include "OlvarApp/CardInspector/CardTaxonomyRow.h"
#include "OlvarUI/Components/GrowingTextEdit.h"
#include "OlvarApp/SectionLook/InspectorPills.h"
#include "OlvarApp/ScriptComments/CardScriptCommentsButton.h"
#include "OlvarApp/ScriptComments/ScriptCommentsTexts.h"
#include "OlvarApp/Services/PendingSaveRegistry.h"
#include "OlvarApp/Shell/RootController.h"
#include "OlvarApp/Shell/ShellLook.h"
#include "OlvarUI/Theme/Tokens.h"
#include "tests/OlvarUI/Pictures.h"

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

namespace {

// A CardWriter that reaches no backend: each save answers true at once, there is no last error and
// no pending script, and no card counts as gone. Editors built on it can save without a server, so
// the tests only have to look at the draft and the widgets.
class QuietWriter : public CardWriter
{
public:
    QCoro::Task<bool> updateCard(PlannerCard, BoardsStore::CardEdit) override { co_return true; }
    QCoro::Task<bool> updateDueDate(PlannerCard, std::optional<QString>) override { co_return true; }
    QCoro::Task<bool> updateLinks(PlannerCard, QList<ReferenceLink>) override { co_return true; }
    std::optional<QString> lastError() const override { return std::nullopt; }
    void clearLastError() override { }
    bool hasPendingScript(const QString &) const override { return false; }
    QCoro::Task<void> saveScriptVersion(PlannerCard, QString) override { co_return; }
    QCoro::Task<void> seedScriptVersionIfNeeded(PlannerCard) override { co_return; }
    QCoro::Task<bool> cardIsGone(QString) override { co_return false; }
};

// The card most tests start from, changing a field or two of their own copy. Several expected
// values below come from it: three hashtags give the count "3", two links plus two added make
// four, and the type "vlog" takes "Vlog" out of the suggestions.
PlannerCard sampleCard()
{
    PlannerCard card;
    card.id = QStringLiteral("6f1c2c7e-0000-4000-8000-0000000000aa");
    card.boardId = QStringLiteral("board-1");
    card.userId = QStringLiteral("user-1");
    card.title = QStringLiteral("Tokyo food tour & street snacks");
    card.status = CardStatus::inEditing();
    card.priority = CardPriority::High;
    card.platform = ContentPlatform::Youtube;
    card.caption = QStringLiteral("Five stalls, one night, zero regrets.");
    card.hashtags = QStringLiteral("#tokyo #streetfood #travel");
    card.tags = {QStringLiteral("vlog"), QStringLiteral("long-form")};
    card.dueDate = QStringLiteral("2026-12-20");
    card.referenceLinks = {ReferenceLink(QStringLiteral("https://example.com/stalls"), QStringLiteral("Stall map"),
                                         QStringLiteral("2026-12-01T10:00:00.000Z")),
                           ReferenceLink(QStringLiteral("https://example.com/b-roll"), QString(),
                                         QStringLiteral("2026-12-02T10:00:00.000Z"))};
    return card;
}

// Wraps the card in an editor with the quiet writer and no pending-save hooks. The caller owns the
// editor, and the controls get it as a raw pointer, so each test declares it before them and it is
// destroyed after them.
std::unique_ptr<CardDraftEditor> editorFor(const PlannerCard &card)
{
    auto editor = std::make_unique<CardDraftEditor>(card, std::make_shared<QuietWriter>(), PendingSaveHooks{});
    // An hour is far longer than a test run, so a delayed save does not fire in the middle of a
    // test.
    editor->setSaveDelay(std::chrono::hours(1));
    return editor;
}

// Clicks the button and looks the menu up by object name below the owner. Returns null when no
// such menu exists, so a caller that checks the result fails there instead of crashing later.
QMenu *openMenu(QWidget *owner, const QString &name, QAbstractButton *button)
{
    button->click();
    auto *menu = owner->findChild<QMenu *>(name);
    if (menu) {
        // The signal is emitted by hand, so entries filled in on aboutToShow exist whether or not
        // the click really popped the menu up.
        QMetaObject::invokeMethod(menu, "aboutToShow");
        // An open popup would hold on to mouse and keyboard input. The hidden menu keeps its
        // actions, and they can still be triggered.
        menu->hide();
    }
    return menu;
}

// Lists the texts of the enabled or of the disabled actions, in menu order and without separators.
// Comparing the result with a list therefore checks the order too. The menu must not be null.
QStringList enabledTitles(QMenu *menu, bool enabled)
{
    QStringList titles;
    for (QAction *action : menu->actions()) {
        if (!action->isSeparator() && action->isEnabled() == enabled)
            titles << action->text();
    }
    return titles;
}

} // namespace

// Qt Test runs the private slots as tests in the order they are declared, all in one process.
// QSettings, the link opener, the copied duration and PendingSaveRegistry outlive a single slot,
// so a test that depends on one of them sets it up itself.
class TestCardInspector : public QObject
{
    Q_OBJECT

    QTemporaryDir m_home;

private slots:
    void initTestCase()
    {
        // Comes first, so that paths asked of QStandardPaths from here on already lie in the test
        // location and not in the user's own folders.
        QStandardPaths::setTestModeEnabled(true);
        qunsetenv("DBUS_SESSION_BUS_ADDRESS");
        // Stored settings survive from one run to the next. A section layout left behind would
        // otherwise decide what a later run hides.
        QSettings().clear();
        ShellLook::applyAppearance(*qApp);
    }

    void stageMenuOffersTheBoardOrTheBuiltIns()
    {
        PlannerCard card = sampleCard();
        card.status = CardStatus(QStringLiteral("review_cut"));
        auto editor = editorFor(card);
        QWidget host;
        std::optional<PlannerBoard> board;
        // The board is asked for through a callback and stays empty here, so the menu falls back
        // to the built-in stages.
        PillButton *pill = CardPropertyControls::statusMenu(editor.get(), [&] { return board; }, &host);
        // A custom key no stage has: its own title-cased label, listed last and disabled.
        QCOMPARE(pill->look().text, QStringLiteral("Review Cut"));
        QMenu *menu = openMenu(&host, QStringLiteral("statusMenu"), pill);
        QVERIFY(menu);
        // The full list is compared, so a new, renamed or moved stage fails here. The index used
        // below relies on this order.
        QCOMPARE(enabledTitles(menu, true), (QStringList{"Idea", "Scripting", "Script done", "In production",
                                                         "In editing", "Archived"}));
        QCOMPARE(enabledTitles(menu, false), QStringList{"Review Cut"});
        // Index 1 is "Scripting". The draft and the pill's text are read straight after the
        // trigger, so both must change without a turn of the event loop.
        menu->actions().at(1)->trigger();
        QCOMPARE(editor->draft().status, CardStatus::scripting());
        QCOMPARE(pill->look().text, QStringLiteral("Scripting"));
    }

    void platformAndPriorityMenus()
    {
        PlannerCard card = sampleCard();
        card.platform = ContentPlatform::Twitter;
        auto editor = editorFor(card);
        QWidget host;
        PillButton *platform = CardPropertyControls::platformMenu(editor.get(), &host);
        // The Twitter platform is shown under the label "X" with the "at" symbol.
        QCOMPARE(platform->look().text, QStringLiteral("X"));
        QCOMPARE(platform->look().symbol, QStringLiteral("at"));
        QMenu *menu = openMenu(&host, QStringLiteral("platformMenu"), platform);
        // actions() counts separators as well, so this number is the size of the whole menu. Index
        // 2 below picks Tiktok.
        QCOMPARE(menu->actions().size(), 7);
        menu->actions().at(2)->trigger();
        QCOMPARE(editor->draft().platform, ContentPlatform::Tiktok);
        PillButton *priority = CardPropertyControls::priorityMenu(editor.get(), &host);
        QMenu *priorities = openMenu(&host, QStringLiteral("priorityMenu"), priority);
        QCOMPARE(enabledTitles(priorities, true), (QStringList{"Low", "Normal", "High", "Urgent"}));
        // Index 3 is the last of Low, Normal, High, Urgent.
        priorities->actions().at(3)->trigger();
        QCOMPARE(editor->draft().priority, CardPriority::Urgent);
        QCOMPARE(priority->look().text, QStringLiteral("Urgent"));
    }

    void dueDateAddsClearsAndFlagsOverdue()
    {
        PlannerCard card = sampleCard();
        // Without a date the control shows the add button in place of the pill.
        card.dueDate.reset();
        auto editor = editorFor(card);
        DueDateControl control(editor.get());
        control.show();
        auto *add = control.findChild<PillButton *>(QStringLiteral("addDueDate"));
        QVERIFY(add);
        // One click does two things: it puts today into the draft and opens the popover for
        // choosing another day.
        add->click();
        QCOMPARE(editor->draft().dueDate, std::optional<QDateTime>(CardDueDay::fromToday(0)));
        QVERIFY(control.isPopoverOpen());
        control.findChild<QAbstractButton *>(QStringLiteral("preset-1"))->click();
        // Both sides go through CardDueDay::format, so the dates are compared as the text that
        // format gives. preset-1 means one day after today.
        QCOMPARE(CardDueDay::format(*editor->draft().dueDate), CardDueDay::format(CardDueDay::fromToday(1)));
        QVERIFY(control.isPopoverOpen()); // a preset does not close it
        // Clearing, unlike a preset, closes the popover and brings the add button back.
        control.findChild<QAbstractButton *>(QStringLiteral("clearDueDate"))->click();
        QVERIFY(!editor->draft().dueDate);
        QVERIFY(!control.isPopoverOpen());
        QVERIFY(control.findChild<PillButton *>(QStringLiteral("addDueDate")));

        // The draft is changed from outside the control, which has to follow by itself and swap
        // the add button for the pill. Yesterday on a card still in editing is overdue, hence the
        // warning colour.
        editor->edit([](CardDraft &d) { d.dueDate = CardDueDay::fromToday(-1); });
        auto *pill = control.findChild<PillButton *>(QStringLiteral("duePill"));
        QVERIFY(pill);
        QVERIFY(pill->look().textColor == OColorRef(OColors::priorityHigh));
        // An archived card is not overdue, whatever its date. The pill found earlier is read
        // again, so it has to be recoloured in place and not replaced.
        editor->edit([](CardDraft &d) { d.status = CardStatus::archived(); });
        QVERIFY(pill->look().textColor == OColorRef(OColors::ink));
    }

    void postBoxCountsAndCopies()
    {
        PlannerCard card = sampleCard();
        auto editor = editorFor(card);
        // A short duration lets the "Copied" state run out well within the five seconds
        // QTRY_VERIFY waits by default.
        CardPostGroup::setCopiedDuration(50);
        CardPostGroup both(editor.get(), {CardSection::Caption, CardSection::Hashtags});
        // A second box on the same editor, without a hashtags field, shows that copying works from
        // the draft and not from the fields a box happens to have.
        CardPostGroup captionOnly(editor.get(), {CardSection::Caption});
        both.resize(380, 400);
        both.show();
        auto *count = both.findChild<QLabel *>(QStringLiteral("hashtagCount"));
        QCOMPARE(count->text(), QStringLiteral("3"));
        // The draft keeps the text exactly as typed, while the count takes only marks followed by
        // a word: #a and #b make 2, and the bare "##" and "#" add nothing.
        both.hashtagsField()->setPlainText(QStringLiteral("#a#b ## #"));
        QCOMPARE(editor->draft().hashtags, QStringLiteral("#a#b ## #"));
        QCOMPARE(count->text(), QStringLiteral("2"));
        both.hashtagsField()->setPlainText(QString());
        // With no hashtags the label is hidden and does not show a zero.
        QVERIFY(count->isHidden());

        // The box without the hashtags field still copies both texts, and both boxes say "Copied".
        editor->edit([](CardDraft &d) { d.hashtags = QStringLiteral(" #late "); });
        // The copied text is the caption, an empty line and the hashtags, with outer spaces
        // trimmed: " #late " ends up as "#late".
        captionOnly.copyButton()->click();
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("Five stalls, one night, zero regrets.\n\n#late"));
        QVERIFY(both.copyButton()->isCopied());
        QVERIFY(captionOnly.copyButton()->isCopied());
        QTRY_VERIFY(!both.copyButton()->isCopied());

        // A caption of only spaces and line breaks counts as empty. With no hashtags either there
        // is nothing to copy, so the button is disabled and copyPost() answers false.
        editor->edit([](CardDraft &d) {
            d.caption = QStringLiteral(" \n ");
            d.hashtags = QString();
        });
        QVERIFY(!both.copyButton()->isEnabled());
        QVERIFY(!both.copyPost());
    }

    void referenceLinksAddOpenAndRemove()
    {
        PlannerCard card = sampleCard();
        auto editor = editorFor(card);
        QList<QUrl> opened;
        // Replaces the opener for the whole process, so no browser starts and the test can see
        // which links got through. The lambda refers to the local list and is valid only while
        // this test runs.
        CardReferenceLinks::setUrlOpener([&](const QUrl &url) { opened.append(url); });
        CardReferenceLinks links(editor.get());
        links.addLink(QStringLiteral("  localhost:3000/docs "), QStringLiteral("   "));
        links.addLink(QStringLiteral("mailto:team@example.com"), QStringLiteral("Mail the team"));
        QCOMPARE(editor->draft().links.size(), 4);
        QCOMPARE(editor->draft().links.at(2).url, QStringLiteral("https://localhost:3000/docs"));
        QCOMPARE(editor->draft().links.at(2).title, QString());
        // The time of adding is written in UTC with a trailing Z, the same form the sample links
        // use.
        QVERIFY(editor->draft().links.at(2).addedAt.endsWith(QLatin1Char('Z')));
        // A blank address and one that is no link are both dropped without a change to the draft,
        // so the count stays at four.
        links.addLink(QStringLiteral("   "), QStringLiteral("nothing"));
        links.addLink(QStringLiteral("not a url"), QStringLiteral("words"));
        QCOMPARE(editor->draft().links.size(), 4);
        // Retried, since rows that were replaced can remain children until the event loop deletes
        // them.
        QTRY_COMPARE(links.findChildren<ReferenceRow *>().size(), 4);

        QVERIFY(CardReferenceLinks::openLink(editor->draft().links.at(2).url));
        // Storing and opening have different rules: the mailto link was accepted into the draft,
        // but openLink() refuses it, as it does a javascript address. Only the https link reaches
        // the opener.
        QVERIFY(!CardReferenceLinks::openLink(editor->draft().links.at(3).url));
        QVERIFY(!CardReferenceLinks::openLink(QStringLiteral("javascript:alert(1)")));
        QCOMPARE(opened, QList<QUrl>{QUrl(QStringLiteral("https://localhost:3000/docs"))});

        // Links are removed by position. Index 0 is the stall map, so the b-roll link moves up to
        // first.
        links.removeLink(0);
        QCOMPARE(editor->draft().links.first().url, QStringLiteral("https://example.com/b-roll"));
        QCOMPARE(editor->draft().links.size(), 3);

        // The alert adds only what is a link.
        links.startAddingLink();
        // The dialog is looked up right after the call, so startAddingLink() has to return while
        // the dialog is still open.
        auto *dialog = links.findChild<QDialog *>(QStringLiteral("linkEditor"));
        QVERIFY(dialog);
        auto *field = dialog->findChild<QLineEdit *>(QStringLiteral("linkURL"));
        auto *add = dialog->findChild<QAbstractButton *>(QStringLiteral("addLink"));
        QVERIFY(!add->isEnabled());
        field->setText(QStringLiteral("not a url"));
        QVERIFY(!add->isEnabled());
        field->setText(QStringLiteral("example.com/notes"));
        QVERIFY(add->isEnabled());
        add->click();
        QCOMPARE(editor->draft().links.last().url, QStringLiteral("https://example.com/notes"));
    }

    void taxonomyRowTypesAndTags()
    {
        PlannerCard card = sampleCard();
        auto editor = editorFor(card);
        QList<PlannerTag> catalog;
        // Thirteen tags are one more than a card may carry, which leaves one over to test the
        // limit with.
        for (int i = 0; i < 13; ++i) {
            PlannerTag tag;
            tag.id = QStringLiteral("t%1").arg(i);
            tag.name = QStringLiteral("Tag %1").arg(i);
            tag.color = QStringLiteral("teal");
            catalog.append(tag);
        }
        // Suggestions and tags are handed in as callbacks. The second returns the local list as it
        // is at the time of the call, which is why clearing that list further down changes the
        // next picker.
        CardTaxonomyRow row(editor.get(),
                            {[] { return QList<QString>{QStringLiteral("Vlog"), QStringLiteral("Shorts")}; },
                             [&] { return catalog; }, true, true});
        // The card already has "vlog", so "Vlog" is left out: the comparison ignores case.
        QCOMPARE(row.availableTypeSuggestions(), QList<QString>{QStringLiteral("Shorts")});
        QMenu *types = row.buildTypeMenu();
        types->actions().first()->trigger();
        // A type is stored in lower case, although the suggestion reads "Shorts".
        QCOMPARE(editor->draft().types.last(), QStringLiteral("shorts"));
        QVERIFY(row.availableTypeSuggestions().isEmpty());

        row.startNewType();
        QVERIFY(row.isAddingType());
        // Trimmed and lower-cased this is "shorts", which the card has by now, so the commit is
        // refused as a duplicate.
        row.newTypeField()->setText(QStringLiteral("  SHORTS "));
        row.commitNewType();
        QVERIFY(row.isAddingType()); // refused, the text stays
        QCOMPARE(row.newTypeField()->text(), QStringLiteral("  SHORTS "));
        row.newTypeField()->setText(QStringLiteral(" Reels "));
        row.commitNewType();
        QVERIFY(!row.isAddingType());
        QCOMPARE(editor->draft().types.last(), QStringLiteral("reels"));

        // The picker is built anew for each trigger, so every round works on a menu that knows the
        // tags chosen so far. Indexes 0 to 11 choose twelve tags.
        for (int i = 0; i < 12; ++i)
            row.buildTagPicker()->actions().at(i)->trigger();
        QCOMPARE(editor->draft().savedTagIDs.size(), 12);
        QMenu *full = row.buildTagPicker();
        // Index 12 is the one tag not chosen. At the limit it is disabled, while a chosen tag
        // stays enabled so that it can be taken off again.
        QVERIFY(!full->actions().at(12)->isEnabled());
        QVERIFY(full->actions().at(0)->isEnabled());
        QCOMPARE(enabledTitles(full, false).last(), QStringLiteral("Up to 12 tags"));
        QVERIFY(enabledTitles(full, true).contains(QStringLiteral("Clear tags")));
        // The clearing entry is the last action of the menu and empties the whole selection in one
        // step.
        full->actions().last()->trigger();
        QVERIFY(editor->draft().savedTagIDs.isEmpty());

        // An empty catalog gives a single disabled line instead of an empty menu.
        catalog.clear();
        QCOMPARE(enabledTitles(row.buildTagPicker(), false), QStringList{QStringLiteral("No tags available")});
    }

    void sectionStackGroupsAndFolds()
    {
        const SupabaseConfig config{QUrl(QStringLiteral("http://127.0.0.1:9")), QStringLiteral("key"),
                                    QUrl(QStringLiteral("https://olvar.test"))};
        auto supabase = std::make_shared<OlvarSupabase>(config, std::make_shared<InMemoryAuthStorage>());
        // Must be written before the store is made, and under the same user ID the store gets. The
        // value is a JSON list of the keys of hidden sections.
        QSettings().setValue(QStringLiteral("olvar.cardSections.user-1"),
                             QStringLiteral("[\"priority\",\"caption\",\"checklist\"]"));
        CardSectionsStore layout(supabase, QStringLiteral("user-1"));
        PlannerCard card = sampleCard();
        // Two checklist items give that section content, which the check on filled sections below
        // relies on.
        card.checklistTotal = 2;
        auto editor = editorFor(card);
        QStringList built;
        CardSectionStack::Inputs inputs;
        inputs.editor = editor.get();
        inputs.sections = allCases<CardSection>();
        // Sections with the same number share one box: due date with priority, caption with
        // hashtags. A section without a number is built alone through the content callback.
        inputs.groupKind = [](CardSection s) -> std::optional<int> {
            if (s == CardSection::DueDate || s == CardSection::Priority)
                return 0;
            if (s == CardSection::Caption || s == CardSection::Hashtags)
                return 2;
            return std::nullopt;
        };
        // Notes the keys of a box joined by "+", so the list called built records what was made
        // and in which order.
        inputs.group = [&](const QList<CardSection> &sections, QWidget *parent) {
            QStringList keys;
            for (CardSection s : sections)
                keys << id(s);
            built << keys.join(QLatin1Char('+'));
            return new QWidget(parent);
        };
        inputs.content = [&](CardSection s, QWidget *parent) {
            built << id(s);
            return new QWidget(parent);
        };
        // The callback reads this variable by reference. Null stands for a card without a layout,
        // and assigning it later switches the layout on for the same inputs.
        CardSectionsStore *store = nullptr;
        inputs.layoutStore = [&] { return store; };

        {
            // Without a layout nothing is folded away. Performance is still not built for this
            // card, though the inputs list every section.
            CardSectionStack plain(inputs);
            QCOMPARE(built.first(), QStringLiteral("due_date+priority"));
            QVERIFY(!built.contains(QStringLiteral("performance")));
            QVERIFY(!plain.findChild<QWidget *>(QStringLiteral("hiddenSections")));
        }
        // Drops the first stack's entries, so that built.first() below speaks of the second stack
        // alone.
        built.clear();
        store = &layout;
        if (layout.hiddenKeys().isEmpty())
            QSKIP("this store keeps no layout on the device");
        CardSectionStack folded(inputs);
        // Priority hidden: due date alone is still drawn as its group.
        QCOMPARE(built.first(), QStringLiteral("due_date"));
        // The stored order is priority, caption, checklist, but the answer puts the checklist
        // before the caption: the saved list says which sections are hidden, not how they are
        // ordered.
        QCOMPARE(folded.hiddenSections(), (QList<CardSection>{CardSection::Priority, CardSection::Checklist,
                                                              CardSection::Caption}));
        QVERIFY(folded.filledSections().contains(CardSection::Checklist));
        QVERIFY(folded.filledSections().contains(CardSection::Caption));
        QVERIFY(folded.filledSections().contains(CardSection::Priority)); // high priority counts as content
        // A hidden section gets its widget once the fold is expanded and the section opened.
        // Caption is then built by itself, so its key appears without "+hashtags".
        folded.setFoldExpanded(true);
        folded.setOpened(CardSection::Caption, true);
        QVERIFY(built.contains(QStringLiteral("caption")));
    }

    // A section that stays on screen keeps its widget when the layout around it changes, as when
    // the user's layout arrives after the card opened or the fold opens: a section built anew
    // would drop what it holds (a failed read's line, a take being recorded, typed text).
    void sectionStackKeepsTheSectionsThatStay()
    {
        const SupabaseConfig config{QUrl(QStringLiteral("http://127.0.0.1:9")), QStringLiteral("key"),
                                    QUrl(QStringLiteral("https://olvar.test"))};
        auto supabase = std::make_shared<OlvarSupabase>(config, std::make_shared<InMemoryAuthStorage>());
        // Uses a user ID of its own, so the layout stored by the previous test does not apply
        // here.
        QSettings().setValue(QStringLiteral("olvar.cardSections.user-keep"), QStringLiteral("[\"references\"]"));
        CardSectionsStore layout(supabase, QStringLiteral("user-keep"));
        auto editor = editorFor(sampleCard());
        QHash<QString, int> builds;
        // Counts how often each key is built and names the widget after it. A count of 2 means a
        // section was made anew, and the name lets findChild() tell where it now sits.
        const auto built = [&builds](const QString &key, QWidget *parent) {
            ++builds[key];
            auto *view = new QWidget(parent);
            view->setObjectName(QStringLiteral("built-") + key);
            return view;
        };
        CardSectionStack::Inputs inputs;
        inputs.editor = editor.get();
        inputs.sections = allCases<CardSection>();
        inputs.groupKind = [](CardSection s) -> std::optional<int> {
            return s == CardSection::DueDate || s == CardSection::Priority ? std::optional<int>(0) : std::nullopt;
        };
        inputs.group = [&](const QList<CardSection> &sections, QWidget *parent) {
            QStringList keys;
            for (CardSection s : sections)
                keys << id(s);
            return built(keys.join(QLatin1Char('+')), parent);
        };
        inputs.content = [&](CardSection s, QWidget *parent) { return built(id(s), parent); };
        CardSectionsStore *store = nullptr;
        inputs.layoutStore = [&] { return store; };

        CardSectionStack stack(inputs);
        // QPointer turns null when its widget is deleted, so the check further down proves that
        // these very objects survived and not merely that similar ones exist.
        const QPointer<QWidget> checklist = stack.findChild<QWidget *>(QStringLiteral("built-checklist"));
        const QPointer<QWidget> dates = stack.findChild<QWidget *>(QStringLiteral("built-due_date+priority"));
        QVERIFY(checklist && dates);
        store = &layout;
        if (layout.hiddenKeys().isEmpty())
            QSKIP("this store keeps no layout on the device");
        // The stack is not told that the callback now returns a store, so it has to be asked to
        // read the layout again.
        stack.refresh();
        QVERIFY(stack.findChild<QWidget *>(QStringLiteral("hiddenSections")));
        stack.setFoldExpanded(true);
        stack.setOpened(CardSection::References, true);
        // Carries out pending deleteLater() calls now. Without this a section about to be replaced
        // would still be alive, and the checks below would pass for the wrong reason.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

        QVERIFY(checklist && dates);
        QCOMPARE(builds.value(QStringLiteral("checklist")), 1);
        QCOMPARE(builds.value(QStringLiteral("due_date+priority")), 1);
        QCOMPARE(stack.findChildren<QWidget *>(QStringLiteral("built-checklist")).size(), 1);
        // The section opened from the fold is built there.
        QCOMPARE(builds.value(QStringLiteral("references")), 2);
        QVERIFY(stack.findChild<QWidget *>(QStringLiteral("hiddenSections"))->findChild<QWidget *>(
            QStringLiteral("built-references")));
    }

    void signingOutDropsEveryCardDraft()
    {
        // The registry is static, so entries left by other tests are dropped first, and this
        // test's own are dropped at the end.
        PendingSaveRegistry::reset();
        const auto saved = []() -> QCoro::Task<bool> { co_return true; };
        // Two keys have the form card/part and one is a plain to-do key. Signing out must tell
        // them apart: of the three entries only the to-do remains.
        PendingSaveRegistry::registerFlush(QStringLiteral("card-1/a"), saved);
        PendingSaveRegistry::registerFlush(QStringLiteral("card-2/b"), saved);
        PendingSaveRegistry::registerFlush(QStringLiteral("todo-1"), saved);
        RootController controller({{}, {}, {}}, {QStringLiteral("1.0"), QStringLiteral("1")});
        OlvarUser user;
        user.id = QStringLiteral("user-1");
        // The state being left comes first and the new one second, so this is the step from signed
        // in to signed out.
        controller.stateChanged(AuthSessionState::signedIn(user), AuthSessionState::signedOut());
        QCOMPARE(PendingSaveRegistry::count(), 1);
        QVERIFY(PendingSaveRegistry::contains(QStringLiteral("todo-1")));
        PendingSaveRegistry::reset();
    }

    // Covers no comments, a single one, and counts of two and four digits, as the title's width
    // depends on the number.
    void theCommentsPillHasRoomForItsWholeTitle_data()
    {
        QTest::addColumn<qint64>("open");
        QTest::newRow("none") << qint64(0);
        QTest::newRow("one") << qint64(1);
        QTest::newRow("twelve") << qint64(12);
        QTest::newRow("a thousand") << qint64(1000);
    }
    void theCommentsPillHasRoomForItsWholeTitle()
    {
        QFETCH(qint64, open);
        const QString title = ScriptCommentsTexts::buttonTitle(open);
        // The room the title is drawn in, in the pill sized for it, takes the title uncut.
        const QSize pill = CardScriptCommentsButton::sizeFor(title);
        // The pill is placed at the origin, so the right edge of the title's room can be compared
        // directly with the pill's width below.
        const QRectF room = CardScriptCommentsButton::titleRect(QRectF(QPointF(0, 0), pill));
        const qreal needed = QFontMetricsF(CardScriptCommentsButton::titleFont()).horizontalAdvance(title);
        QVERIFY2(room.width() >= needed, qPrintable(QStringLiteral("%1 < %2").arg(room.width()).arg(needed)));
        // Keeps the first check honest: a title's room that ran past the pill's edge would be wide
        // enough and yet be cut.
        QVERIFY(room.right() <= pill.width());
    }

    void inspectorPictures()
    {
        // Removes the layouts the section tests stored, so the pictures do not depend on which
        // tests ran before.
        QSettings().clear();
        CardDetailInspector inspector(nullptr, nullptr, sampleCard(), {});
        inspector.resize(420, 1180);
        inspector.show();
        QVERIFY(QTest::qWaitForWindowExposed(&inspector));
        QCOMPARE(inspector.saveChip()->state(), CardSaveState::Saved);
        QVERIFY(inspector.findChild<QWidget *>(QStringLiteral("publishButton"))->isVisible());
        // Typing in the title field reaches the draft at once and turns the chip from Saved to
        // Unsaved. The pictures are taken after this, so they show the shorter title and the
        // unsaved state.
        inspector.titleField()->setPlainText(QStringLiteral("Tokyo food tour"));
        QCOMPARE(inspector.saveChip()->state(), CardSaveState::Unsaved);
        Pictures::render(inspector, Appearance::Light, QStringLiteral("card-inspector"));
        Pictures::render(inspector, Appearance::Dark, QStringLiteral("card-inspector"));
        // The last picture was dark, so the light appearance is put back for whatever is drawn
        // next.
        Pictures::setAppearance(Appearance::Light);
    }
};

// Supplies main() with a QApplication, which widgets need. The moc file is included after it
// because the Q_OBJECT class is declared in this source file and not in a header.
QTEST_MAIN(TestCardInspector)
#include "tst_cardinspector.moc"
