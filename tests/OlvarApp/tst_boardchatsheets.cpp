// The board chat's screens over the local backend: the rules the bubbles and the composer draw
// by, what each kind of message shows and offers, the composer's mention query and panel, the card
// picker, and the chat and thread sheets end to end with two members of one workspace. Pictures
// of the chat, a thread and the picker in both appearances.

#include "OlvarApp/BoardChat/BoardChatFactory.h"
#include "OlvarApp/BoardChat/BoardChatSheet.h"
#include "OlvarApp/BoardChat/CardPickerSheet.h"
#include "OlvarApp/BoardChat/ChatBubble.h"
#include "OlvarApp/BoardChat/ChatComposer.h"
#include "OlvarApp/BoardChat/ChatComposerField.h"
#include "OlvarApp/BoardChat/ChatMessageColumn.h"
#include "OlvarApp/BoardChat/ChatMessageText.h"
#include "OlvarApp/BoardChat/ChatViewRules.h"
#include "OlvarApp/BoardChat/ThreadSheet.h"

#include "OlvarData/BoardChat/ChatStore.h"
#include "OlvarData/Realtime/RowChangeFeed.h"

#include "OlvarUI/Components/GrowingTextEdit.h"
#include "OlvarUI/Components/LazyRowColumn.h"
#include "OlvarUI/Components/OFieldFrame.h"
#include "OlvarUI/Components/OSymbolButton.h"
#include "OlvarUI/Theme/ColorContrast.h"

#include "tests/OlvarDataBackend/CardStoresBackend.h"
#include "tests/OlvarDataBackend/SignedInBackend.h"
#include "tests/OlvarUI/Pictures.h"

#include <QCoro/QCoroTimer>

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QScrollArea>
#include <QStandardPaths>
#include <QTest>

using BackendFixture::sql;

namespace {

// Milliseconds handed to the QTRY macros. They poll and go on as soon as the condition holds, so
// the long limit costs time only when a test fails. The first wait for something the other member
// did uses kRealtimeWaitMs instead.
constexpr int patience = 30000;
// Spelled as UTF-8 bytes, so it does not depend on the encoding the source is read in. trigger()
// finds the menu entry by exactly this text, and the drawn reaction chip is compared with it too.
const QString thumbs = QString::fromUtf8("\xF0\x9F\x91\x8D");

// A workspace of Olive's with Eddie as editor and Vera as viewer, one board with two cards.
struct Studio
{
    // The accounts are members declared first, so they are signed in before the constructor's body
    // uses their ids.
    SignedInBackend olive{"chatview-olive"};
    SignedInBackend eddie{"chatview-eddie"};
    SignedInBackend vera{"chatview-vera"};
    QString workspace;
    QString board;
    QString haul;
    QString intro;

    // The steps depend on each other: memberships need the workspace, the board is made inside it,
    // and the cards need the board's id.
    Studio()
    {
        workspace = CardStoresBackend::newWorkspace(olive, eddie, QStringLiteral("editor"));
        // newWorkspace takes one further member, here Eddie as editor, so Vera's membership is
        // written straight into the table.
        sql("INSERT INTO public.organization_members (organization_id, user_id, role) VALUES ($1, $2, 'viewer')",
            {workspace.toUtf8(), vera.user.id.toUtf8()});
        // The names matter to the tests: bubbles show "author: Eddie" and the mention panel
        // searches them. std::pair deduces const char * for each literal, so the three pairs share
        // one type although the names differ in length, which the braced list needs.
        for (const auto &[who, name] : {std::pair{&olive, "Olive"}, std::pair{&eddie, "Eddie"}, std::pair{&vera, "Vera"}})
            sql("UPDATE public.profiles SET full_name = $2 WHERE id = $1", {who->user.id.toUtf8(), name});
        board = CardStoresBackend::newBoard(olive, workspace);
        haul = card(QStringLiteral("Spring haul & co"));
        intro = card(QStringLiteral("Channel intro"));
    }

    // Cards take their places in the order they are made: the picker lists them by place.
    QString card(const QString &title)
    {
        // The counter gives "Spring haul & co" position 0 and "Channel intro" position 1, and
        // cardPicker expects them in that order. The id comes from the row that the insert
        // returns.
        return olive.insert("planner_cards", {{"board_id", board}, {"title", title}, {"position", nextPosition++}})
            .value("id")
            .toString();
    }
    // Its initialiser runs before the constructor's body, although it is declared last, so the
    // first card() call already reads 0.
    int nextPosition = 0;

    // Each call makes a separate store that the caller owns. Nothing is loaded here: a test that
    // needs other people's messages or the members awaits load() itself.
    std::unique_ptr<ChatStore> store(const SignedInBackend &who) const
    {
        return std::make_unique<ChatStore>(who.online, board, workspace, who.user.id);
    }

    // Sends from this store refuse the text "refused" on this board only.
    void refuseText() const
    {
        // An unquoted SQL identifier cannot hold a dash, so the dashes of the board's id are taken
        // out. "refuse_" and 32 hex digits make 39 characters, within PostgreSQL's limit of 63.
        // allowAll() must build the same name to find the constraint.
        const QString name = QStringLiteral("refuse_") + QString(board).remove(QLatin1Char('-'));
        // Rows of other boards pass by the first half, and rows of this board pass unless their
        // text is exactly "refused". NOT VALID skips the check of rows already stored, while new
        // inserts and updates are still checked. DDL takes no bound parameters, so the id is
        // pasted into the text.
        sql(("ALTER TABLE public.planner_board_chat ADD CONSTRAINT " + name + " CHECK (board_id <> '" + board
             + "'::uuid OR body_text <> 'refused') NOT VALID")
                .toUtf8());
    }
    // Undoes refuseText(). The constraint belongs to the shared table and not to this object, so
    // it stays until it is dropped here. IF EXISTS makes the call harmless when nothing was added.
    void allowAll() const
    {
        const QString name = QStringLiteral("refuse_") + QString(board).remove(QLatin1Char('-'));
        sql(("ALTER TABLE public.planner_board_chat DROP CONSTRAINT IF EXISTS " + name).toUtf8());
    }
};

// Reads one value of a stored message as text, with SQL NULL turned into the word "null" so that
// tests can compare it. The expression is pasted in, so it may be a JSON path as well as a column
// name.
QString column(const QString &expression, const QString &messageID)
{
    // The id is cast to uuid, so a message still under its temporary id cannot be looked up:
    // callers wait for the server's id first. The row must exist, because first() needs a result
    // that is not empty.
    return sql(("SELECT coalesce((" + expression + ")::text, 'null') FROM public.planner_board_chat WHERE id = $1::uuid")
                   .toUtf8(),
               {messageID.toUtf8()})
        .first()
        .first();
}

// Takes over the menu and deletes it, so a caller can pass makeMenu(nullptr) directly. The texts
// are copied out before the delete, and a separator becomes "--".
QStringList menuTexts(QMenu *menu)
{
    QStringList texts;
    for (QAction *action : menu->actions())
        texts.append(action->isSeparator() ? QStringLiteral("--") : action->text());
    delete menu;
    return texts;
}

// The action is found by its exact text. The menu is handed back through owner whether or not the
// action was found, and it must stay alive until the caller has finished with the action.
QAction *menuAction(ChatBubble *bubble, const QString &text, QMenu **owner)
{
    *owner = bubble->makeMenu(nullptr);
    for (QAction *action : (*owner)->actions()) {
        if (action->text() == text)
            return action;
    }
    return nullptr;
}

// Sets off one menu entry as a click would. The change reaches the server later, so each caller
// then waits for the stored row or the redrawn bubble. A missing entry fails the test, but
// QVERIFY2 leaves only this helper and the caller runs on.
void trigger(ChatBubble *bubble, const QString &text)
{
    QMenu *menu = nullptr;
    QAction *action = menuAction(bubble, text, &menu);
    QVERIFY2(action, qPrintable(text));
    action->trigger();
    delete menu;
}

// Returns a copy of the first message whose text matches exactly, so the result stays usable after
// the store reloads. It searches replies as well as roots, and also messages still being sent,
// which is why callers check isTemporaryID() on what they get.
std::optional<PlannerBoardChatMessage> byText(const ChatStore &store, const QString &text)
{
    for (const PlannerBoardChatMessage &message : store.messages()) {
        if (message.bodyText == text)
            return message;
    }
    return std::nullopt;
}

QList<PlannerBoardChatMessage> roots(const ChatStore &store)
{
    return store.rootMessages();
}

// A chip of the bubble's reactions painted with colour: the emoji font draws in colour, not in
// the text's ink.
bool hasColourfulPixel(const QImage &image)
{
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            // Both values run from 0 to 255. Saturation alone would not do: a nearly black pixel
            // such as (20, 0, 0) has saturation 255 but value 20, and is turned down here. Grey
            // text has saturation 0, while a yellow such as (255, 200, 50) passes with 205 and
            // 255.
            if (c.hsvSaturation() > 120 && c.value() > 120)
                return true;
        }
    return false;
}

// Whether a painted capsule button shows its whole label at its own size: short of the capsule's
// rounded end it looks the same as when given room to spare, where nothing is cut to "…".
bool showsWholeLabel(QWidget *button)
{
    // The button is painted at its own size and again 80 pixels wider, and the left parts are
    // compared. The label must keep its place when the button grows: a centred one would move by
    // 40 pixels and count as cut.
    const QSize own = button->size();
    const QImage asShown = button->grab().toImage();
    button->resize(own.width() + 80, own.height());
    const QImage roomy = button->grab().toImage();
    // The button belongs to a live sheet, so it gets its size back before the pictures are
    // compared.
    button->resize(own);
    // Leaves out the right rounded end, which sits elsewhere in the wider picture. For a button of
    // 100 by 32 the compared strip is 100 - 16 - 1 = 83 pixels wide.
    const QRect label(0, 0, own.width() - own.height() / 2 - 1, own.height());
    return asShown.copy(label) == roomy.copy(label);
}

} // namespace

// The tests under "rules" call static functions on plain values and need no backend. Each test
// under "views" builds its own Studio, so messages of one test do not show up in the counts of
// another. Those tests act through a store or sheet, wait until the temporary id has given way to
// the server's, and then compare what is drawn with the row read by SQL.
class TestBoardChatSheets : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // Must come before a store or sheet is made: in test mode Qt's standard paths point to
        // separate test folders, away from the user's own data.
        QStandardPaths::setTestModeEnabled(true);
    }

    // Qt Test calls this after each test function and each data row. A test that fails while the
    // dark appearance is set therefore does not pass it on to the next one.
    void cleanup() { Pictures::setAppearance(Appearance::Light); }

    // MARK: rules

    void mentionRuns_data()
    {
        // A run goes from an "@" up to the next white space, so the comma in "@ann," belongs to it
        // and an "@" inside a word starts one too. In "@@a" the second "@" does not start a new
        // run.
        QTest::addColumn<QString>("body");
        QTest::addColumn<QStringList>("runs");
        QTest::newRow("name, comma, more words") << "Hi @ann, see this" << QStringList{"@ann,"};
        QTest::newRow("two at signs and a letter") << "@@a" << QStringList{"@@a"};
        QTest::newRow("inside a word") << "mail me@x.io now" << QStringList{"@x.io"};
        QTest::newRow("a lone at sign") << "a @ b" << QStringList{"@"};
        QTest::newRow("ends at a line break") << "@ann\nnext" << QStringList{"@ann"};
        QTest::newRow("ends at a tab") << "x\t@bo\ty" << QStringList{"@bo"};
        QTest::newRow("ends at a no-break space") << QString::fromUtf8("@bo\u00A0y") << QStringList{"@bo"};
        QTest::newRow("two mentions") << "@a and @b" << QStringList{"@a", "@b"};
        // The emoji takes two UTF-16 units, so this run has a length of 3 and must not end between
        // the two.
        QTest::newRow("emoji in the run") << QString::fromUtf8("@\xF0\x9F\x91\x8D ok") << QStringList{QString::fromUtf8("@\xF0\x9F\x91\x8D")};
        QTest::newRow("none") << "no mentions" << QStringList{};
    }
    void mentionRuns()
    {
        QFETCH(QString, body);
        QFETCH(QStringList, runs);
        QStringList found;
        // start and length count UTF-16 units, as mid() does. For "Hi @ann, see this" the run
        // starts at 3 and is 5 long.
        for (const ChatViewRules::Run &run : ChatViewRules::mentionRuns(body))
            found.append(body.mid(run.start, run.length));
        QCOMPARE(found, runs);
    }

    void mentionQuery_data()
    {
        // The query is the text after the last "@", as long as no space or line feed follows it.
        // An empty query differs from none: "@" alone already opens the panel.
        QTest::addColumn<QString>("draft");
        QTest::addColumn<QString>("query"); // "-" for none
        QTest::newRow("only @") << "@" << "";
        QTest::newRow("name") << "Hi @ann" << "ann";
        QTest::newRow("space ends it") << "Hi @ann smith" << "-";
        QTest::newRow("line feed ends it") << "@ann\nx" << "-";
        // The rules for drawing and for asking differ here: a tab ends a drawn mention run but
        // stays part of the query.
        QTest::newRow("tab does not") << "@an\tx" << "an\tx";
        QTest::newRow("inside a word") << "mail a@b" << "b";
        QTest::newRow("the last @") << "@x y @zo" << "zo";
        QTest::newRow("no @") << "hello" << "-";
    }
    void mentionQuery()
    {
        QFETCH(QString, draft);
        QFETCH(QString, query);
        const std::optional<QString> found = ChatViewRules::mentionQuery(draft);
        // The dash stands in for "no query", which keeps that case apart from the empty query of a
        // lone "@".
        QCOMPARE(found.value_or(QStringLiteral("-")), query);
    }

    void composerRules()
    {
        // "Everyone" is offered when the query is a beginning of "everyone" in capitals or small
        // letters, and the empty query counts as one. "one" is refused although the word contains
        // it, and so is the longer "everyones".
        for (const char *query : {"", "E", "ev", "EV", "everyone"})
            QVERIFY2(ChatViewRules::offersEveryone(QString::fromLatin1(query)), query);
        for (const char *query : {"everyones", "one", "x"})
            QVERIFY2(!ChatViewRules::offersEveryone(QString::fromLatin1(query)), query);
        const ChatMention ann = ChatMention::user(QStringLiteral("u1"), QStringLiteral("Ann Lee"));
        // The text from the "@" on is replaced by the full name and a space. The space ends the
        // query, so the panel closes after a choice.
        QCOMPARE(ChatViewRules::insertingMention(QStringLiteral("Hi @an"), ann), QStringLiteral("Hi @Ann Lee "));
        QCOMPARE(ChatViewRules::insertingMention(QStringLiteral("@"), ChatMention::everyone()), QStringLiteral("@everyone "));
        // Without an "@" there is nothing to replace, and the draft comes back unchanged.
        QCOMPARE(ChatViewRules::insertingMention(QStringLiteral("none"), ann), QStringLiteral("none"));
        const QList<ChatMention> picked{ann, ChatMention::everyone()};
        // The result follows the order of picking, not the order in the text: here the text names
        // everyone first, yet Ann still comes first. In the next check "@Ann L" is no longer her
        // whole name, so her mention is dropped.
        QCOMPARE(ChatViewRules::mentionsStillIn(picked, QStringLiteral("@everyone and @Ann Lee")), picked);
        QCOMPARE(ChatViewRules::mentionsStillIn(picked, QStringLiteral("@Ann L and @everyone")),
                 QList<ChatMention>{ChatMention::everyone()});
        // The second argument allows a send without text, as with an attached card or an approval
        // request. Without it, spaces and tabs alone do not count as text.
        QVERIFY(!ChatViewRules::canSend(QStringLiteral(" \t "), false));
        QVERIFY(ChatViewRules::canSend(QStringLiteral("\n"), false)); // line breaks count here
        QVERIFY(ChatViewRules::canSend(QString(), true));
    }

    void replyTexts_data()
    {
        // Zero gives the bare word because this text labels the reply button. The thread's own
        // count line reads "0 replies" in the same case, as threadEndToEnd checks.
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("text");
        QTest::newRow("none") << 0 << "Reply";
        QTest::newRow("one") << 1 << "1 reply";
        QTest::newRow("four") << 4 << "4 replies";
    }
    void replyTexts()
    {
        QFETCH(int, count);
        QFETCH(QString, text);
        QCOMPARE(ChatViewRules::replyText(count), text);
    }

    // "Approved" and "Rejected" read on either bubble, in either appearance.
    void approvalStateContrast_data()
    {
        QTest::addColumn<ChatApprovalStatus>("status");
        QTest::addColumn<bool>("mine");
        QTest::addColumn<Appearance>("appearance");
        // Two appearances, two sides of the chat and two outcomes give eight rows, each with a
        // name of its own so that a failure tells which pair of colours is meant.
        for (const Appearance appearance : {Appearance::Light, Appearance::Dark}) {
            const char *look = appearance == Appearance::Light ? "light" : "dark";
            for (const bool mine : {true, false}) {
                const char *whose = mine ? "own" : "other";
                QTest::addRow("approved, %s, %s", whose, look) << ChatApprovalStatus::Approved << mine << appearance;
                QTest::addRow("rejected, %s, %s", whose, look) << ChatApprovalStatus::Rejected << mine << appearance;
            }
        }
    }
    void approvalStateContrast()
    {
        QFETCH(ChatApprovalStatus, status);
        QFETCH(bool, mine);
        QFETCH(Appearance, appearance);
        // Both colours are resolved for the same appearance before they are compared, because a
        // themed colour has one value for light and another for dark.
        const QColor text = ChatBubble::resolvedApprovalColor(status, mine).resolve(appearance);
        const QColor fill = ChatBubble::bubbleFill(mine).resolve(appearance);
        QVERIFY2(ColorContrast::ratio(text, fill) >= 4.5,
                 qPrintable(QStringLiteral("%1 on %2: %3").arg(text.name(), fill.name()).arg(ColorContrast::ratio(text, fill))));
        // Still the status's own hue, not plain ink.
        QVERIFY(text.hsvSaturationF() > 0.3);
    }

    void menuOffers_data()
    {
        // Reactions and pinning need a message that is already stored. Deleting needs one's own
        // message. Editing needs one's own stored text message with a body and no card. A message
        // under a temporary id therefore offers only Delete.
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("type");
        QTest::addColumn<bool>("withCard");
        QTest::addColumn<QString>("body");
        QTest::addColumn<bool>("mine");
        QTest::addColumn<QString>("offer"); // reactions, pin, edit, delete as letters
        const QString stored = QStringLiteral("0b0f8c2e-3f7c-4d3f-9a51-6e0b8f1c2a11");
        QTest::newRow("own text") << stored << "text" << false << "hi" << true << "RPED";
        QTest::newRow("own with a card") << stored << "text" << true << "hi" << true << "RP-D";
        QTest::newRow("own approval") << stored << "approval_request" << false << "ok?" << true << "RP-D";
        QTest::newRow("own empty body") << stored << "text" << true << "" << true << "RP-D";
        QTest::newRow("someone else's") << stored << "text" << false << "hi" << false << "RP--";
        QTest::newRow("own, still being sent") << "temp-1" << "text" << false << "hi" << true << "---D";
    }
    void menuOffers()
    {
        QFETCH(QString, id);
        QFETCH(QString, type);
        QFETCH(bool, withCard);
        QFETCH(QString, body);
        QFETCH(bool, mine);
        QFETCH(QString, offer);
        PlannerBoardChatMessage message;
        message.id = id;
        message.messageType = type;
        message.bodyText = body;
        if (withCard)
            message.relatedCardId = QStringLiteral("5d7c1f0e-1111-4222-8333-944455556666");
        const ChatViewRules::MenuOffer found = ChatViewRules::menuOffer(message, mine);
        // Each offer takes a fixed place, with a dash where it is missing. An own approval request
        // reads "RP-D", so a failing comparison shows at once which offer is wrong.
        const QString letters = QString(found.reactions ? u'R' : u'-') + (found.pin ? u'P' : u'-')
            + (found.edit ? u'E' : u'-') + (found.remove ? u'D' : u'-');
        QCOMPARE(letters, offer);
    }

    void pickerFilter_data()
    {
        // The query is trimmed and then searched for anywhere in the title, without regard to
        // capitals: "\tintro " becomes "intro" and finds "ABC intro". Matches keep the order of
        // the cards, and a blank query leaves the whole list.
        QTest::addColumn<QString>("query");
        QTest::addColumn<QStringList>("titles");
        QTest::newRow("blank") << "   " << QStringList{"Spring abc", "ABC intro", "Outro"};
        QTest::newRow("capitals match small letters") << "ABC" << QStringList{"Spring abc", "ABC intro"};
        QTest::newRow("tabs trimmed") << "\tintro " << QStringList{"ABC intro"};
        QTest::newRow("no match") << "zzz" << QStringList{};
    }
    void pickerFilter()
    {
        QFETCH(QString, query);
        QFETCH(QStringList, titles);
        QList<PlannerCard> cards;
        for (const char *title : {"Spring abc", "ABC intro", "Outro"}) {
            PlannerCard card;
            card.title = QString::fromLatin1(title);
            cards.append(card);
        }
        QStringList shown;
        for (const PlannerCard &card : ChatViewRules::pickerCards(cards, query))
            shown.append(card.title);
        QCOMPARE(shown, titles);
    }

    // MARK: views over the backend

    // Each kind of message against what its bubble draws and what its menu offers, as Olive sees
    // them.
    void messageKinds()
    {
        Studio studio;
        const auto olive = studio.store(studio.olive);
        const auto eddie = studio.store(studio.eddie);
        // The arguments after the text are the message being answered, the attached card, whether
        // approval is asked, and the picked mentions. The list of mentions is empty here, yet
        // "@Eddie," is drawn bold below: the bubble finds its runs in the text.
        QVERIFY(await(olive->send(QStringLiteral("Mine @Eddie, ok"), std::nullopt, std::nullopt, false, {})));
        QVERIFY(await(olive->send(QStringLiteral("Check this"), std::nullopt, std::nullopt, true, {})));
        QVERIFY(await(olive->send(QString(), std::nullopt, studio.haul, false, {})));
        QVERIFY(await(eddie->send(QStringLiteral("Yours to review"), std::nullopt, std::nullopt, true, {})));
        QVERIFY(await(eddie->send(QStringLiteral("Pinned note"), std::nullopt, std::nullopt, false, {})));
        QVERIFY(await(eddie->send(QString(), std::nullopt, std::nullopt, true, {})));
        QVERIFY(await(eddie->send(QStringLiteral("Approved one"), std::nullopt, std::nullopt, true, {})));
        // The send has been awaited, so the last message of Eddie's store is the one just sent and
        // already carries the id that the update needs.
        const QString approvedID = eddie->messages().last().id;
        sql("UPDATE public.planner_board_chat SET approval_status = 'approved' WHERE id = $1", {approvedID.toUtf8()});
        const QString pinnedID = byText(*eddie, QStringLiteral("Pinned note"))->id;
        // The pin and the edit mark are set in the table, so one bubble can show both without
        // going through the menu.
        sql("UPDATE public.planner_board_chat SET pinned_at = now(), edited_at = now() WHERE id = $1", {pinnedID.toUtf8()});
        // The ninth message is a reply. It is not among the roots, so eight entries are expected,
        // and it shows only as "1 reply" on the pinned note.
        QVERIFY(await(eddie->send(QStringLiteral("a reply"), pinnedID, std::nullopt, false, {})));
        // Brings Eddie's messages and the changes made by SQL into Olive's store, which until now
        // has handled only her own sends.
        await(olive->load());
        QVERIFY(await(olive->send(QStringLiteral("fresh"), std::nullopt, std::nullopt, false, {})));
        await(olive->load());
        await(olive->toggleReaction(*byText(*olive, QStringLiteral("Pinned note")), thumbs));

        // One entry per root, in the order of sending, matched by index below. An author line
        // appears only on Eddie's messages. A request still open reads "Awaiting review" to its
        // sender and offers "Approve" and "Reject" to the other member. An empty body has no text
        // part.
        const QList<std::pair<QString, QStringList>> expected{
            {"Mine @Eddie, ok", {"text: Mine @Eddie, ok", "reply: Reply"}},
            {"Check this", {"Approval request", "text: Check this", "Awaiting review", "reply: Reply"}},
            {"", {"card: Spring haul & co", "reply: Reply"}},
            {"Yours to review", {"author: Eddie", "Approval request", "text: Yours to review", "Approve", "Reject", "reply: Reply"}},
            {"Pinned note", {"Pinned", "author: Eddie", "text: Pinned note", "edited",
                             "reaction: " + thumbs + " 1 mine", "reply: 1 reply"}},
            {"", {"author: Eddie", "Approval request", "Approve", "Reject", "reply: Reply"}},
            {"Approved one", {"author: Eddie", "Approval request", "text: Approved one", "Approved", "reply: Reply"}},
            {"fresh", {"text: fresh", "reply: Reply"}},
        };
        const QList<PlannerBoardChatMessage> shown = roots(*olive);
        QCOMPARE(shown.size(), expected.size());
        const QStringList reactions = ChatViewRules::quickReactions();
        for (qsizetype i = 0; i < shown.size(); ++i) {
            ChatBubble bubble(olive.get(), shown.at(i), true, {}, {});
            QCOMPARE(bubble.shown().message.bodyText, expected.at(i).first);
            QCOMPARE(bubble.drawnParts(), expected.at(i).second);
            const bool mine = bubble.shown().mine;
            // Of Olive's four messages only the first and the last are plain text. Index 1 asks
            // for approval, index 2 carries a card, and 3 to 6 are Eddie's.
            const bool editable = i == 0 || i == 7;
            // Builds the expected menu in its order: the quick reactions, a separator, Pin or
            // Unpin, then Edit and Delete where they apply.
            QStringList menu = reactions;
            menu << "--" << (shown.at(i).isPinned() ? "Unpin" : "Pin");
            if (editable)
                menu << "Edit";
            if (mine)
                menu << "Delete";
            QCOMPARE(menuTexts(bubble.makeMenu(nullptr)), menu);
        }
        // Mentions are heavier runs over the plain text, never markup.
        ChatBubble first(olive.get(), shown.first(), false, {}, {});
        const auto *text = first.findChild<ChatMessageText *>();
        QVERIFY(text);
        QCOMPARE(text->boldRuns(), QStringList{"@Eddie,"});
        QVERIFY(!first.drawnParts().contains(QStringLiteral("reply: Reply"))); // no reply button in a thread
    }

    // The composer's query, its panel, the mentions that travel, the keys and a failed send.
    void composer()
    {
        Studio studio;
        const auto olive = studio.store(studio.olive);
        await(olive->load());
        // The members may arrive after load() has returned, and the panel below is built from
        // them, so the test waits for all three.
        QTRY_COMPARE_WITH_TIMEOUT(olive->members().size(), 3, patience);
        // The send function below holds references to sent and answer, so both are declared before
        // the composer and outlive it.
        QList<std::pair<QString, QList<ChatMention>>> sent;
        bool answer = true;
        ChatComposer composer(olive.get(), QStringLiteral("Message"), nullptr, false,
                              [&sent, &answer](QString text, QList<ChatMention> mentions) -> QCoro::Task<bool> {
                                  sent.append({text, mentions});
                                  // The answer is fixed before the pause, so changing the flag
                                  // later does not alter a send already under way. After the pause
                                  // the coroutine uses only its own local.
                                  const bool result = answer;
                                  // The pause keeps the send open for a moment, which gives the
                                  // test time to type something newer before the answer comes.
                                  co_await QCoro::sleepFor(std::chrono::milliseconds(20));
                                  co_return result;
                              });
        composer.resize(500, 300);
        composer.show();
        const auto panelFor = [&composer](const QString &draft) {
            composer.setDraft(draft);
            return composer.suggestionTitles();
        };
        QStringList everyone{QStringLiteral("Everyone")};
        // The expected panel takes the members in the store's own order. With "Everyone" in front
        // that makes three entries, since Olive is not suggested to herself.
        for (const WorkspaceMember &member : olive->mentionSuggestions(QString()))
            everyone.append(member.name);
        QCOMPARE(everyone.size(), 3);
        QCOMPARE(panelFor(QStringLiteral("@")), everyone);
        // Members match anywhere in the name, so "DI" finds Eddie. "Everyone" must match from its
        // beginning, which is why the query "v" further down finds Vera alone.
        QCOMPARE(panelFor(QStringLiteral("Hi @DI")), QStringList{"Eddie"});
        QCOMPARE(panelFor(QStringLiteral("Hi @EV")), QStringList{"Everyone"});
        QCOMPARE(panelFor(QStringLiteral("Hi @ed smith")), QStringList{});
        QCOMPARE(panelFor(QStringLiteral("Hi @zz")), QStringList{});
        QCOMPARE(panelFor(QStringLiteral("Hi @ol")), QStringList{}); // never oneself
        QCOMPARE(panelFor(QStringLiteral("mail me@v")), QStringList{"Vera"});

        composer.setDraft(QStringLiteral("Hi @ed"));
        composer.chooseSuggestion(0);
        QCOMPARE(composer.draft(), QStringLiteral("Hi @Eddie "));
        QVERIFY(!composer.showsSuggestions());
        // Choosing Eddie a second time puts his name into the text again, but he is captured only
        // once.
        composer.setDraft(composer.draft() + QStringLiteral("and @ed"));
        composer.chooseSuggestion(0);
        QCOMPARE(composer.captured().size(), 1);
        composer.setDraft(composer.draft() + QStringLiteral("@"));
        composer.chooseSuggestion(0); // everyone
        // Cuts the chosen "@everyone" short, as a user might with the delete key. The mention no
        // longer stands in the text, so only Eddie travels with the message.
        composer.setDraft(composer.draft().replace(QStringLiteral("@everyone"), QStringLiteral("@every")));
        QTest::keyClick(composer.field(), Qt::Key_Return);
        // The field empties as soon as the send starts, before the answer is known.
        QCOMPARE(composer.draft(), QString());
        QCOMPARE(sent.size(), 1);
        QCOMPARE(sent.first().second,
                 QList<ChatMention>{ChatMention::user(studio.eddie.user.id, QStringLiteral("Eddie"))});

        // Shift+Return breaks the line; spaces alone do not send.
        composer.setDraft(QStringLiteral("two"));
        QTest::keyClick(composer.field(), Qt::Key_Return, Qt::ShiftModifier);
        QCOMPARE(composer.draft(), QStringLiteral("two\n"));
        composer.setDraft(QStringLiteral("  \t "));
        QVERIFY(!composer.sendButton()->isEnabled());
        // The Return key obeys the same rule as the disabled button: the count of sent messages
        // stays at 1.
        QTest::keyClick(composer.field(), Qt::Key_Return);
        QCOMPARE(sent.size(), 1);

        // A failed send comes back to an empty field only.
        answer = false;
        composer.setDraft(QStringLiteral("lost? @ed"));
        composer.chooseSuggestion(0);
        composer.send();
        QTRY_COMPARE(composer.draft(), QStringLiteral("lost? @Eddie "));
        // The captured mention comes back with the text. Otherwise a second try would send
        // "@Eddie" as plain words.
        QCOMPARE(composer.captured().size(), 1);
        composer.send();
        composer.setDraft(QStringLiteral("newer"));
        // Nothing visible changes when the newer draft is kept, so there is no condition to poll.
        // The fixed 100 ms leave room for the 20 ms answer to arrive.
        QTest::qWait(100);
        QCOMPARE(composer.draft(), QStringLiteral("newer"));

        composer.setDraft(QString());
        composer.setCanSendWhenEmpty(true);
        QVERIFY(composer.sendButton()->isEnabled());
        answer = true;
        composer.setDraft(QStringLiteral("  "));
        composer.send();
        // The composer hands blank text on as it stands and leaves any trimming to the receiver.
        QCOMPARE(sent.last().first, QStringLiteral("  "));
        QVERIFY(sent.last().second.isEmpty());
    }

    // The picker: each state, the filter keeps the field, a pick reports once and closes.
    void cardPicker()
    {
        Studio studio;
        QStringList picked;
        CardPickerSheet picker(studio.board, studio.olive.online, [&picked](const QString &id) { picked.append(id); });
        QCOMPARE(picker.state(), CardPickerSheet::State::Loading);
        picker.show();
        await(CardPickerSheet::load(&picker));
        QCOMPARE(picker.state(), CardPickerSheet::State::List);
        // The order follows the positions that Studio gave the cards, not the alphabet, which
        // would put "Channel intro" first.
        QCOMPARE(picker.shownTitles(), (QStringList{"Spring haul & co", "Channel intro"}));
        for (const Appearance appearance : {Appearance::Light, Appearance::Dark})
            QVERIFY(Pictures::legibilityFault(Pictures::render(picker, appearance, QStringLiteral("chat-card-picker")),
                                              appearance).isEmpty());
        picker.searchField()->setText(QStringLiteral("HAUL"));
        QCOMPARE(picker.shownTitles(), QStringList{"Spring haul & co"});
        picker.searchField()->setText(QStringLiteral("nothing like it"));
        QCOMPARE(picker.shownTitles(), QStringList{});
        // A search without a hit stays in the List state, so the field remains and the search can
        // be changed. NoCards is kept for a board that has no cards at all, as checked below.
        QCOMPARE(picker.state(), CardPickerSheet::State::List);
        QVERIFY(picker.searchField()->isVisible());
        picker.searchField()->clear();
        for (QAbstractButton *row : picker.findChildren<QAbstractButton *>()) {
            if (row->accessibleName() == QStringLiteral("Channel intro")) {
                row->click();
                // The click closes the picker, so the loop ends here and does not go on through
                // buttons of a closed sheet.
                break;
            }
        }
        QCOMPARE(picked, QStringList{studio.intro});
        QVERIFY(!picker.isVisible());

        CardPickerSheet empty(CardStoresBackend::newBoard(studio.olive, studio.workspace), studio.olive.online, {});
        await(CardPickerSheet::load(&empty));
        QCOMPARE(empty.state(), CardPickerSheet::State::NoCards);

        CardPickerSheet offline(studio.board, studio.olive.offline(), {});
        await(CardPickerSheet::load(&offline));
        QCOMPARE(offline.state(), CardPickerSheet::State::Failed);
        offline.retry();
        // A retry shows Loading at once, before the new attempt has an answer, and then fails
        // again because the connection is still offline.
        QCOMPARE(offline.state(), CardPickerSheet::State::Loading);
        QTRY_COMPARE_WITH_TIMEOUT(offline.state(), CardPickerSheet::State::Failed, patience);

        // A retry outlives its sheet.
        auto *gone = new CardPickerSheet(studio.board, studio.olive.online, {});
        gone->retry();
        delete gone;
        // Lets the event loop run so that the pending answer can arrive while its sheet no longer
        // exists.
        QTest::qWait(300);
    }

    // A chat that cannot be read says so, rather than showing a board with messages as empty.
    void aChatThatCannotLoadSaysSo()
    {
        Studio studio;
        // The board really holds a message, so an empty state would tell the user something
        // untrue.
        studio.olive.insert("planner_board_chat",
                            {{"board_id", studio.board}, {"organization_id", studio.workspace}, {"body_text", "Hello"}});
        auto *store = new ChatStore(studio.olive.offline(), studio.board, studio.workspace, studio.olive.user.id);
        BoardChatSheet sheet(store, {});
        // The sheet's constructor needs the store, so the store is made first and becomes the
        // sheet's child only now. From here on it is deleted with the sheet, after the sheet has
        // begun to close down.
        store->setParent(&sheet);
        sheet.show();
        QTRY_VERIFY_WITH_TIMEOUT(sheet.showsLoadFailure(), patience);
        QVERIFY(!sheet.showsEmptyState());
        for (const Appearance appearance : {Appearance::Light, Appearance::Dark}) {
            const QImage picture = Pictures::render(sheet, appearance, QStringLiteral("chat-sheet-unreadable"));
            QVERIFY(Pictures::legibilityFault(picture, appearance).isEmpty());
        }
    }

    // Olive attaches a card and sends it without text, mentions Eddie and asks his approval,
    // which he gives; then she reacts, pins, edits and deletes.
    void chatEndToEnd()
    {
        Studio studio;
        auto *oliveStore = new ChatStore(studio.olive.online, studio.board, studio.workspace, studio.olive.user.id);
        BoardChatSheet sheet(oliveStore, {});
        oliveStore->setParent(&sheet);
        QVERIFY(!sheet.showsEmptyState()); // blank while the first load runs
        sheet.show();
        QTRY_VERIFY_WITH_TIMEOUT(sheet.showsEmptyState(), patience);
        // Changes made before the subscription stands would not arrive live, so the test waits for
        // it before Eddie does anything. The feed may not exist yet, hence the check for null.
        QTRY_VERIFY_WITH_TIMEOUT(oliveStore->realtimeFeed() && oliveStore->realtimeFeed()->isSubscribed(), patience);

        CardPickerSheet *picker = sheet.openCardPicker();
        QTRY_COMPARE_WITH_TIMEOUT(picker->state(), CardPickerSheet::State::List, patience);
        picker->pick(studio.haul);
        QCOMPARE(sheet.attachedCardID(), studio.haul);
        // An attached card is enough to send: the draft is still empty here.
        QVERIFY(sheet.composer()->canSend());
        sheet.composer()->send();
        QCOMPARE(sheet.attachedCardID(), std::nullopt);
        QTRY_COMPARE_WITH_TIMEOUT(oliveStore->rootMessages().size(), 1, patience);
        // The message first appears under a temporary id. column() casts the id to uuid, so the
        // stored card can be read only after the server's id has taken its place.
        QTRY_VERIFY_WITH_TIMEOUT(!ChatStore::isTemporaryID(oliveStore->messages().first().id), patience);
        QCOMPARE(column("related_card_id", oliveStore->messages().first().id), studio.haul);
        QVERIFY(!sheet.showsEmptyState());

        sheet.composer()->setDraft(QStringLiteral("Thoughts @ed"));
        sheet.composer()->chooseSuggestion(0);
        sheet.composer()->send();
        // Choosing Eddie leaves a space after his name. The message is found without it, because
        // the text is trimmed on its way from the composer to the store.
        QTRY_VERIFY_WITH_TIMEOUT(byText(*oliveStore, QStringLiteral("Thoughts @Eddie")), patience);
        QTRY_VERIFY_WITH_TIMEOUT(!ChatStore::isTemporaryID(byText(*oliveStore, QStringLiteral("Thoughts @Eddie"))->id),
                                 patience);
        const QString mentionID = byText(*oliveStore, QStringLiteral("Thoughts @Eddie"))->id;
        // Looks into the stored rich body: the second child of the first block must be the
        // mention, and it points to Eddie by his user id and not merely by name.
        QCOMPARE(column("body->0->'children'->1->'target'->>'userId'", mentionID), studio.eddie.user.id);

        sheet.toggleApproval();
        QCOMPARE(sheet.composer()->placeholder(), QStringLiteral("Add a note (optional)"));
        QVERIFY(sheet.composer()->canSend());
        sheet.composer()->send();
        QVERIFY(!sheet.approvalMode());
        // Returns the id of the approval request once the server has given it one, and an empty
        // string until then, so it can be polled. The test makes only one request, so the first
        // hit is the right one.
        const auto storedRequest = [&oliveStore]() -> QString {
            for (const PlannerBoardChatMessage &message : oliveStore->messages()) {
                if (message.isApproval() && !ChatStore::isTemporaryID(message.id))
                    return message.id;
            }
            return QString();
        };
        QTRY_VERIFY_WITH_TIMEOUT(!storedRequest().isEmpty(), patience);
        const QString approvalID = storedRequest();
        QCOMPARE(column("message_type", approvalID), QStringLiteral("approval_request"));
        // The three roots are the card, the message to Eddie and the approval request.
        QTRY_COMPARE_WITH_TIMEOUT(oliveStore->rootMessages().size(), 3, patience);

        // Eddie approves in his own chat; Olive's follows through realtime.
        auto *eddieStore = new ChatStore(studio.eddie.online, studio.board, studio.workspace, studio.eddie.user.id);
        BoardChatSheet eddieSheet(eddieStore, {});
        eddieStore->setParent(&eddieSheet);
        eddieSheet.show();
        QTRY_COMPARE_WITH_TIMEOUT(eddieStore->rootMessages().size(), 3, patience);
        QVERIFY(eddieSheet.messages()->bubble(approvalID));
        QVERIFY(eddieSheet.messages()->bubble(approvalID)->drawnParts().contains(QStringLiteral("Approve")));
        // A change of appearance or a reload may build the bubble and its buttons anew: look again each time.
        const auto approveButton = [&]() -> QAbstractButton * {
            ChatBubble *request = eddieSheet.messages()->bubble(approvalID);
            if (!request)
                return nullptr;
            for (QAbstractButton *button : request->findChildren<QAbstractButton *>()) {
                if (button->accessibleName() == QStringLiteral("Approve"))
                    return button;
            }
            return nullptr;
        };
        for (const Appearance appearance : {Appearance::Light, Appearance::Dark}) {
            Pictures::setAppearance(appearance);
            // Lets the sheet handle the change of appearance first. The button is then looked up
            // afresh, since the old one may have been replaced.
            QCoreApplication::processEvents();
            QAbstractButton *approve = approveButton();
            QVERIFY(approve);
            QVERIFY2(showsWholeLabel(approve), "the review button should read \"Approve\" in full");
        }
        Pictures::setAppearance(Appearance::Light);
        QCoreApplication::processEvents();
        QAbstractButton *approve = approveButton();
        QVERIFY(approve);
        approve->click();
        QTRY_COMPARE_WITH_TIMEOUT(column("approval_status", approvalID), QStringLiteral("approved"), patience);
        // The bubble is fetched again on every poll, because a reload may put a new one in its
        // place.
        QTRY_VERIFY_WITH_TIMEOUT(eddieSheet.messages()->bubble(approvalID)->drawnParts().contains(QStringLiteral("Approved")),
                                 patience);
        QTRY_VERIFY_WITH_TIMEOUT(sheet.messages()->bubble(approvalID)->drawnParts().contains(QStringLiteral("Approved")),
                                 kRealtimeWaitMs);

        // Pin, react, edit and delete from the bubble's menu.
        trigger(sheet.messages()->bubble(mentionID), QStringLiteral("Pin"));
        QTRY_VERIFY_WITH_TIMEOUT(column("pinned_at", mentionID) != QLatin1String("null"), patience);
        QTRY_VERIFY_WITH_TIMEOUT(sheet.messages()->bubble(mentionID)->drawnParts().contains(QStringLiteral("Pinned")),
                                 patience);
        trigger(sheet.messages()->bubble(mentionID), thumbs);
        // Reactions have a table of their own, so the row is counted there and not read through
        // column().
        QTRY_COMPARE_WITH_TIMEOUT(
            sql("SELECT count(*) FROM public.planner_board_chat_reactions WHERE message_id = $1", {mentionID.toUtf8()})
                .first()
                .first(),
            QStringLiteral("1"), patience);
        // Reactions reach the chat with its next reload.
        await(oliveStore->load());
        ChatBubble *mention = sheet.messages()->bubble(mentionID);
        QVERIFY(mention->drawnParts().contains("reaction: " + thumbs + " 1 mine"));
        const QImage chips = mention->grab().toImage();
        QVERIFY2(hasColourfulPixel(chips), "the reaction's emoji should draw in colour");
        for (const Appearance appearance : {Appearance::Light, Appearance::Dark}) {
            const QImage picture = Pictures::render(sheet, appearance, QStringLiteral("chat-sheet"));
            QVERIFY(Pictures::legibilityFault(picture, appearance).isEmpty());
        }

        // The menu's quick reactions: large enough to tell apart, and in colour.
        for (const Appearance appearance : {Appearance::Light, Appearance::Dark}) {
            Pictures::setAppearance(appearance);
            QMenu *menu = mention->makeMenu(nullptr);
            // The menu is never popped up here, so it must be given its size before
            // actionGeometry() can tell where the entry lies.
            menu->adjustSize();
            QAction *thumbsUp = menu->actions().first();
            QVERIFY(QFontInfo(thumbsUp->font()).pixelSize() >= 18);
            const QImage picture = Pictures::render(*menu, appearance, QStringLiteral("chat-bubble-menu"));
            // Only the rectangle of the first entry is examined, so colour elsewhere in the menu
            // cannot satisfy the check.
            QVERIFY2(hasColourfulPixel(picture.copy(menu->actionGeometry(thumbsUp))), "the menu's emoji should draw in colour");
            delete menu;
        }

        QDialog *edit = sheet.messages()->bubble(mentionID)->openEdit();
        // The field to edit in has a frame of its own.
        QVERIFY(edit->findChild<OFieldFrame *>());
        for (const Appearance appearance : {Appearance::Light, Appearance::Dark})
            Pictures::render(*edit, appearance, QStringLiteral("chat-edit-message"));
        // The spaces around the new text must be gone from the stored row, which reads "Thoughts,
        // all?".
        edit->findChild<GrowingTextEdit *>(QStringLiteral("editField"))->setPlainText(QStringLiteral("  Thoughts, all?  "));
        edit->findChild<QAbstractButton *>(QStringLiteral("saveEdit"))->click();
        QTRY_COMPARE_WITH_TIMEOUT(column("body_text", mentionID), QStringLiteral("Thoughts, all?"), patience);
        // Read without a wait: the edit mark must be in place by the time the new text can be
        // seen.
        QVERIFY(column("edited_at", mentionID) != QLatin1String("null"));
        QTRY_VERIFY_WITH_TIMEOUT(sheet.messages()->bubble(mentionID)->drawnParts().contains(QStringLiteral("edited")),
                                 patience);

        trigger(sheet.messages()->bubble(mentionID), QStringLiteral("Delete"));
        // Deleting marks the row and keeps it in the table. The chat leaves out marked messages,
        // so the roots go from three to two.
        QTRY_VERIFY_WITH_TIMEOUT(column("deleted_at", mentionID) != QLatin1String("null"), patience);
        QTRY_COMPARE_WITH_TIMEOUT(oliveStore->rootMessages().size(), 2, patience);

        sheet.accept();
        // Checked straight after closing, without a wait: the sheet must stop the realtime task
        // itself and not leave it to the store's end.
        QVERIFY(!oliveStore->hasRealtimeTask());
    }

    // A failed send gives back its attachment only over no newer choice; its own answer decides,
    // whatever another send in flight does; a message still being sent offers Delete only.
    void failedSendsGiveBackOnlyTheirOwn()
    {
        Studio studio;
        studio.refuseText();
        auto *store = new ChatStore(studio.olive.online, studio.board, studio.workspace, studio.olive.user.id);
        BoardChatSheet sheet(store, {});
        store->setParent(&sheet);
        sheet.show();
        QTRY_VERIFY_WITH_TIMEOUT(sheet.showsEmptyState(), patience);

        // Refused without a newer choice: the card and approval come back with the text.
        sheet.attachCard(studio.haul);
        sheet.toggleApproval();
        sheet.composer()->setDraft(QStringLiteral("refused"));
        sheet.composer()->send();
        // The attachment leaves the sheet as soon as the send starts. It comes back only when that
        // send fails.
        QVERIFY(!sheet.attachedCardID());
        // The bubble of the pending message is there at once. The pointer is used only before the
        // event loop runs again, since the refused message is then taken away.
        ChatBubble *pending = sheet.messages()->bubble(store->rootMessages().last().id);
        QVERIFY(ChatStore::isTemporaryID(pending->shown().message.id));
        QCOMPARE(menuTexts(pending->makeMenu(nullptr)), QStringList{"Delete"});
        QTRY_COMPARE_WITH_TIMEOUT(sheet.composer()->draft(), QStringLiteral("refused"), patience);
        QCOMPARE(sheet.attachedCardID(), studio.haul);
        QVERIFY(sheet.approvalMode());
        QCOMPARE(sheet.errorLine(), QStringLiteral("Couldn't send your message."));

        // Refused while the user chose another card and sent a second message that lands.
        sheet.toggleApproval();
        sheet.composer()->send();
        // From here two sends are in flight: "refused" with the first card and "lands" with the
        // second.
        sheet.attachCard(studio.intro);
        sheet.composer()->setDraft(QStringLiteral("lands"));
        sheet.composer()->send();
        // The send has just taken the attachment with it, so the card is chosen once more. This is
        // the newer choice that the failing first send must not replace.
        sheet.attachCard(studio.intro);
        QTRY_COMPARE_WITH_TIMEOUT(sheet.composer()->draft(), QStringLiteral("refused"), patience);
        QTRY_VERIFY_WITH_TIMEOUT(byText(*store, QStringLiteral("lands"))
                                     && !ChatStore::isTemporaryID(byText(*store, QStringLiteral("lands"))->id),
                                 patience);
        // The text returns because the field was empty, but the first card does not, because
        // another card has been chosen since. Text and attachment are decided separately.
        QCOMPARE(sheet.attachedCardID(), studio.intro);
        QVERIFY(!sheet.approvalMode());
        QCOMPARE(column("related_card_id", byText(*store, QStringLiteral("lands"))->id), studio.intro);
        // Only "lands" is left: a refused message does not stay in the list under its temporary
        // id.
        QCOMPARE(store->rootMessages().size(), 1);
        studio.allowAll();
    }

    // Olive replies in a thread while Eddie's reply arrives live; of two quick replies where the
    // first is refused, the second lands and the first comes back to the empty field.
    void threadEndToEnd()
    {
        Studio studio;
        auto *store = new ChatStore(studio.olive.online, studio.board, studio.workspace, studio.olive.user.id);
        BoardChatSheet sheet(store, {});
        store->setParent(&sheet);
        sheet.show();
        QTRY_VERIFY_WITH_TIMEOUT(store->realtimeFeed() && store->realtimeFeed()->isSubscribed(), patience);
        const auto eddie = studio.store(studio.eddie);
        QVERIFY(await(eddie->send(QStringLiteral("Cut at 0:42?"), std::nullopt, studio.intro, false, {})));
        QTRY_COMPARE_WITH_TIMEOUT(store->rootMessages().size(), 1, kRealtimeWaitMs);
        const QString rootID = store->rootMessages().first().id;
        // The store holds the message before the sheet must have built its bubble, so this is a
        // wait of its own.
        QTRY_VERIFY_WITH_TIMEOUT(sheet.messages()->bubble(rootID), patience);
        QCOMPARE(sheet.messages()->bubble(rootID)->drawnParts().last(), QStringLiteral("reply: Reply"));

        ThreadSheet *thread = sheet.openThread(rootID);
        // The thread covers the chat whole: nothing of the chat's composer or Done shows around it.
        QCOMPARE(thread->geometry(), sheet.geometry());
        QCOMPARE(thread->replyCountText(), QStringLiteral("0 replies"));
        // The count line is drawn while the thread is empty too.
        const auto countLineShown = [thread](const QString &text) {
            // The key of the row contains the number, so "0 replies" is looked up as
            // "reply-count0". The row may not be built yet, and then the list of labels is empty.
            QWidget *line = thread->messages()->rows()->rowWidget(QStringLiteral("reply-count") + text.section(u' ', 0, 0));
            const auto labels = line ? line->findChildren<QLabel *>() : QList<QLabel *>();
            // Shown whole: not cut off below by a column still as short as its first guess.
            return !labels.isEmpty() && labels.first()->text() == text && labels.first()->isVisible()
                && labels.first()->visibleRegion().boundingRect().height() >= labels.first()->height()
                && labels.first()->height() >= labels.first()->fontMetrics().height();
        };
        // As soon as the sheet has settled, before anything else changes in the store.
        QCoreApplication::processEvents();
        // A second pass takes up what the first one left queued, such as a new layout after rows
        // were built.
        QCoreApplication::processEvents();
        QVERIFY(countLineShown(QStringLiteral("0 replies")));
        for (const Appearance appearance : {Appearance::Light, Appearance::Dark})
            Pictures::render(*thread, appearance, QStringLiteral("chat-thread-empty"));
        QVERIFY(!thread->messages()->bubble(rootID)->drawnParts().contains(QStringLiteral("reply: Reply")));
        thread->composer()->setDraft(QStringLiteral("Yes, cut it"));
        thread->composer()->send();
        // The count includes the reply that is still being sent.
        QCOMPARE(thread->replyCountText(), QStringLiteral("1 reply")); // shows at once
        QVERIFY(await(eddie->send(QStringLiteral("Done"), rootID, std::nullopt, false, {})));
        QTRY_COMPARE_WITH_TIMEOUT(thread->replyCountText(), QStringLiteral("2 replies"), kRealtimeWaitMs);
        // The four rows are the root, the count line and the two replies.
        QTRY_COMPARE_WITH_TIMEOUT(thread->messages()->count(), 4, patience);
        // The chat beneath the thread uses the same store, so the root's reply button there
        // follows the count as well.
        QTRY_VERIFY_WITH_TIMEOUT(sheet.messages()->bubble(rootID)->drawnParts().contains(QStringLiteral("reply: 2 replies")),
                                 patience);
        QTRY_VERIFY_WITH_TIMEOUT(!thread->messages()->bubble(rootID)->drawnParts().isEmpty(), patience);
        for (const Appearance appearance : {Appearance::Light, Appearance::Dark}) {
            const QImage picture = Pictures::render(*thread, appearance, QStringLiteral("chat-thread"));
            QVERIFY(Pictures::legibilityFault(picture, appearance).isEmpty());
        }

        studio.refuseText();
        thread->composer()->setDraft(QStringLiteral("refused"));
        thread->composer()->send();
        thread->composer()->setDraft(QStringLiteral("second"));
        thread->composer()->send();
        // The second send has left the field empty by the time the first is refused, so the
        // refused text can return to it.
        QTRY_COMPARE_WITH_TIMEOUT(thread->composer()->draft(), QStringLiteral("refused"), patience);
        QTRY_VERIFY_WITH_TIMEOUT(byText(*store, QStringLiteral("second"))
                                     && !ChatStore::isTemporaryID(byText(*store, QStringLiteral("second"))->id),
                                 patience);
        QCOMPARE(column("parent_message_id", byText(*store, QStringLiteral("second"))->id), rootID);
        QVERIFY(!byText(*store, QStringLiteral("refused")));
        studio.allowAll();

        // With the root gone, its replies stay and new ones still go to it.
        await(eddie->load());
        // Marks the root as deleted in the same way the menu's Delete does, but directly in the
        // table. The reload that follows brings the change in without relying on realtime.
        sql("UPDATE public.planner_board_chat SET deleted_at = now() WHERE id = $1", {rootID.toUtf8()});
        await(store->load());
        QCOMPARE(thread->replyCountText(), QString());
        // The root and the count line are gone, and the three replies "Yes, cut it", "Done" and
        // "second" remain.
        QTRY_COMPARE_WITH_TIMEOUT(thread->messages()->count(), 3, patience);
        // Escape closes only the thread: the sheet beneath is still there and reports that it has
        // no thread any more.
        QTest::keyClick(thread, Qt::Key_Escape);
        QTRY_VERIFY(!sheet.thread());
    }

    // The boards screen's factory: a chat of the board, cards opened only by their id's form.
    void factory()
    {
        Studio studio;
        const BoardsScreen::ChatFactory make = BoardChatFactory::make(nullptr);
        // A factory made from null returns no chat, even for a board that exists, so whoever calls
        // it must be ready for a null result.
        QCOMPARE(make(studio.board, nullptr), nullptr);
    }
};

// Supplies main() with an application object and runs the private slots in the order of their
// declaration. The moc file is included below because the class with Q_OBJECT is declared in this
// source file and not in a header.
QTEST_MAIN(TestBoardChatSheets)
#include "tst_boardchatsheets.moc"
