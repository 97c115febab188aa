/*
 * Tests the REST query builder against a live PostgREST-style backend, from the encoding of
 * filters to the errors a refused request produces. initTestCase signs in two users and stores one
 * board with four cards, and the tests share that state. Reads start from boardCards, which
 * confines them to the board, and reads and writes alike are sent by execute and awaited. Qt Test
 * runs the slots in the order they are declared, and the deals that one test stores are still
 * there for those after it. The last two tests build clients of their own to study cancellation
 * and a failed connection.
 */
#include "LocalBackendHarness.h"

#include <QJsonArray>

#include <functional>

using namespace Harness;

namespace {

// Titles chosen to break a query that pasted them in unencoded or unquoted.
const QString kAlpha = QStringLiteral("Alpha, (one)");
// In a query string an unencoded ampersand would begin a new parameter, the hash would cut off the
// rest as a fragment, and the plus could be read as a space. The quotes would end a quoted value
// early.
const QString kBeta = QStringLiteral("Beta & \"two\" #1+1=2");
// PostgREST separates column, operator and value with dots, and a backslash is the escape
// character inside its quoted values, so both must survive as plain text.
const QString kGamma = QStringLiteral("gamma.v2: a\\b");
// The plain title among the four, without a character that needs care.
const QString kDelta = QStringLiteral("Delta");

// Reduces an answer to its titles in the order received, so one comparison checks both which rows
// came and how they were sorted. An answer that is not an array gives an empty list.
QStringList titles(const QJsonValue &rows)
{
    QStringList result;
    for (const QJsonValue &row : rows.toArray())
        result.append(row.toObject().value(QStringLiteral("title")).toString());
    return result;
}

using Refine = std::function<void(PostgrestQuery &)>;

// One read to try: a name for the test log, a function that narrows the query, and the titles it
// must leave.
struct ReadCase
{
    const char *name;
    // Applied to a query that is already limited to the shared board, so a case adds only its own
    // conditions.
    Refine refine;
    // Listed by ascending position, because filtersAndPaging sorts by that column.
    QStringList expected;
};

// Builds the table on the first call and returns the same list afterwards, so the data function
// and the test can both refer to a case by its index.
const QList<ReadCase> &readCases()
{
    // By position the stored cards are Beta 1 (draft), Gamma 2 (done), Alpha 3 (idea) and Delta 4
    // (idea, urgent); Alpha and Delta have no due date. Offset 1 with limit 2 therefore gives
    // Gamma and Alpha, while range 2 to 3 counts from zero and includes both ends, giving Alpha
    // and Delta. In the like patterns the asterisk is the wildcard.
    static const QList<ReadCase> cases = {
        {"eq with reserved characters", [](PostgrestQuery &q) { q.eq(QStringLiteral("title"), kBeta); }, {kBeta}},
        {"in with quoted items",
         [](PostgrestQuery &q) {
             // The third item matches no card. Left unquoted, its bracket and comma would close
             // the list early and change what is asked for.
             q.in(QStringLiteral("title"), {kAlpha, kGamma, QStringLiteral("x),(y")});
         },
         {kGamma, kAlpha}},
        {"is null", [](PostgrestQuery &q) { q.is(QStringLiteral("due_date"), IsValue::Null); }, {kAlpha, kDelta}},
        {"or with nested and",
         [](PostgrestQuery &q) {
             // Gamma passes as done. Alpha and Delta are both ideas, but only Delta is also
             // urgent, so Alpha drops out.
             q.anyOf({QueryCondition::eq(QStringLiteral("status"), "done"),
                      QueryCondition::allOf({QueryCondition::eq(QStringLiteral("status"), "idea"),
                                             QueryCondition::eq(QStringLiteral("priority"), "urgent")})});
         },
         {kGamma, kDelta}},
        {"or over hostile titles",
         [](PostgrestQuery &q) {
             // Alpha's title holds a comma and brackets, the very characters that separate and
             // group the members of an or.
             q.anyOf({QueryCondition::eq(QStringLiteral("title"), kAlpha),
                      QueryCondition::eq(QStringLiteral("title"), kBeta)});
         },
         {kBeta, kAlpha}},
        {"and with a negated member",
         [](PostgrestQuery &q) {
             // Position 2 and above leaves Gamma, Alpha and Delta; removing the ideas then leaves
             // Gamma alone.
             q.allOf({QueryCondition::gte(QStringLiteral("position"), 2),
                      QueryCondition::eq(QStringLiteral("status"), "idea").negated()});
         },
         {kGamma}},
        {"not in",
         [](PostgrestQuery &q) { q.where(QueryCondition::in(QStringLiteral("status"), {"idea"}).negated()); },
         {kBeta, kGamma}},
        {"comparisons",
         [](PostgrestQuery &q) { q.gt(QStringLiteral("position"), 1).lte(QStringLiteral("position"), 3); },
         {kGamma, kAlpha}},
        {"neq", [](PostgrestQuery &q) { q.neq(QStringLiteral("status"), "idea"); }, {kBeta, kGamma}},
        {"ilike", [](PostgrestQuery &q) { q.ilike(QStringLiteral("title"), "*ALPHA*"); }, {kAlpha}},
        {"like with an ampersand", [](PostgrestQuery &q) { q.like(QStringLiteral("title"), "*& \"two\"*"); }, {kBeta}},
        {"limit and offset", [](PostgrestQuery &q) { q.limit(2).offset(1); }, {kGamma, kAlpha}},
        {"range", [](PostgrestQuery &q) { q.range(2, 3); }, {kAlpha, kDelta}},
    };
    return cases;
}

} // namespace

// The private members are filled once by initTestCase and read by the tests after it. A test that
// changes rows has to leave the four shared cards as they were, since later tests count on their
// titles and positions.
class TestRestClient : public QObject
{
    Q_OBJECT

    std::unique_ptr<BackendClient> m_alice;
    // The second user, who owns nothing on the board and is used to show what is kept from others.
    std::unique_ptr<BackendClient> m_bob;
    // The board of Alice's that holds the four cards.
    QString m_boardId;
    QHash<QString, QString> m_cardIds; // title → id

    // Returns a new query on each call, so conditions added by one test cannot leak into another.
    PostgrestQuery boardCards()
    {
        return m_alice->from(QStringLiteral("planner_cards")).select().eq(QStringLiteral("board_id"), m_boardId);
    }

    // Returns the stored row with the columns the server filled in, such as the id. An insert that
    // is refused throws out of await.
    QJsonObject insertCard(BackendClient &client, const QJsonObject &row)
    {
        return await(client.from(QStringLiteral("planner_cards"))
                         .insert(row)
                         .returning(Returning::Representation)
                         .select()
                         .single()
                         .execute())
            .json()
            .toObject();
    }

private slots:
    // Qt Test calls this before any other slot and skips the rest if it fails, so later tests can
    // rely on the board and the card ids.
    void initTestCase()
    {
        m_alice = signedInClient(QStringLiteral("alice"));
        m_bob = signedInClient(QStringLiteral("bob"));
        const QJsonObject board
            = await(m_alice->from(QStringLiteral("planner_boards"))
                        .insert(QJsonObject{{QStringLiteral("title"), QStringLiteral("Launch")},
                                            {QStringLiteral("user_id"), m_alice->auth()->currentSession()->user.id}})
                        .returning(Returning::Representation)
                        .select()
                        .single()
                        .execute())
                  .json()
                  .toObject();
        m_boardId = board.value(QStringLiteral("id")).toString();
        QVERIFY(!m_boardId.isEmpty());

        // One insert of an array, answered with every stored row.
        const QString user = m_alice->auth()->currentSession()->user.id;
        // Every row gets the same set of keys, with an explicit null for a missing due date, so
        // the array insert describes the same columns throughout.
        const auto card
            = [&](const QString &title, const char *status, int position, QJsonValue due, const char *priority) {
                  return QJsonObject{{QStringLiteral("board_id"), m_boardId},
                                     {QStringLiteral("user_id"), user},
                                     {QStringLiteral("title"), title},
                                     {QStringLiteral("status"), QLatin1String(status)},
                                     {QStringLiteral("position"), position},
                                     {QStringLiteral("due_date"), due},
                                     {QStringLiteral("priority"), QLatin1String(priority)}};
              };
        // Stored in an order that matches neither position nor due date, so a read that ignored
        // its sorting would not pass by luck.
        const RestResponse inserted
            = await(m_alice->from(QStringLiteral("planner_cards"))
                        .insert(QJsonArray{card(kAlpha, "idea", 3, QJsonValue::Null, "high"),
                                           card(kBeta, "draft", 1, QStringLiteral("2026-01-05"), "normal"),
                                           card(kGamma, "done", 2, QStringLiteral("2026-01-03"), "low"),
                                           card(kDelta, "idea", 4, QJsonValue::Null, "urgent")})
                        .returning(Returning::Representation)
                        .execute());
        // 201 is HTTP's status for something created.
        QCOMPARE(inserted.status, 201);
        // Keyed by title because the ids are made by the server. The titles differ from each
        // other, so four entries mean that all four rows came back.
        for (const QJsonValue &row : inserted.json().toArray())
            m_cardIds.insert(row.toObject().value(QStringLiteral("title")).toString(),
                             row.toObject().value(QStringLiteral("id")).toString());
        QCOMPARE(m_cardIds.size(), 4);
    }

    void filtersAndPaging_data()
    {
        // Only the index travels through the test table; the case, which holds a function, is
        // looked up again in the test.
        QTest::addColumn<int>("index");
        for (int i = 0; i < readCases().size(); ++i)
            QTest::newRow(readCases().at(i).name) << i;
    }

    // Takes the board's cards, lets the case narrow them, sorts them and compares the titles.
    void filtersAndPaging()
    {
        QFETCH(int, index);
        const ReadCase &c = readCases().at(index);
        PostgrestQuery q = boardCards();
        c.refine(q);
        // May be added after a limit or range, since the server sorts the matching rows before it
        // cuts out the page.
        q.order(QStringLiteral("position"));
        QCOMPARE(titles(await(q.execute()).json()), c.expected);
    }

    // Gamma is due on 3 January and Beta on 5 January, while Alpha and Delta have no date.
    // Ascending with nulls last thus gives Gamma, Beta, Alpha, Delta. The enums go through the
    // table as integers and are converted back in the test.
    void orderingWithNulls_data()
    {
        QTest::addColumn<int>("direction");
        QTest::addColumn<int>("nulls");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("ascending, nulls first")
            << int(SortDirection::Ascending) << int(NullsOrder::First) << QStringList{kAlpha, kDelta, kGamma, kBeta};
        QTest::newRow("ascending, nulls last")
            << int(SortDirection::Ascending) << int(NullsOrder::Last) << QStringList{kGamma, kBeta, kAlpha, kDelta};
        QTest::newRow("descending, nulls last")
            << int(SortDirection::Descending) << int(NullsOrder::Last) << QStringList{kBeta, kGamma, kAlpha, kDelta};
    }

    void orderingWithNulls()
    {
        QFETCH(int, direction);
        QFETCH(int, nulls);
        // Ties among the nulls fall to the second column.
        PostgrestQuery q = boardCards();
        // The first order call sets the main sort and the second breaks ties: Alpha at position 3
        // comes before Delta at 4 whichever way the dates run.
        q.order(QStringLiteral("due_date"), SortDirection(direction), NullsOrder(nulls))
            .order(QStringLiteral("position"));
        // Compares with the column called expected in the current data row.
        QTEST(titles(await(q.execute()).json()), "expected");
    }

    // Asking for a single object demands exactly one row: one match gives an object, while none
    // and several are both errors.
    void singleObject()
    {
        const QJsonValue one = await(boardCards().eq(QStringLiteral("title"), kGamma).single().execute()).json();
        QVERIFY(one.isObject());
        QCOMPARE(one.toObject().value(QStringLiteral("title")).toString(), kGamma);

        // A freshly made UUID is well formed but belongs to no card, so the request is valid and
        // merely finds nothing.
        const std::optional<BackendError> miss
            = awaitError(boardCards()
                             .eq(QStringLiteral("id"), QUuid::createUuid().toString(QUuid::WithoutBraces))
                             .single()
                             .execute());
        QVERIFY(miss);
        QCOMPARE(miss->httpStatus(), 406);
        QCOMPARE(miss->code(), QStringLiteral("PGRST116"));
        // Without a further condition all four cards match, which is refused with the same status
        // as no match.
        const std::optional<BackendError> many = awaitError(boardCards().single().execute());
        QVERIFY(many);
        QCOMPARE(many->httpStatus(), 406);
    }

    // Gives two cards a deal but only one of them a payment, then reads the relation from both
    // ends and finally upserts over an existing deal.
    void embeddedPaymentAndUpsert()
    {
        const QString alphaId = m_cardIds.value(kAlpha);
        const QString deltaId = m_cardIds.value(kDelta);
        // These deals are not removed afterwards, which is why the duplicate key case in refusals
        // uses Gamma, a card without one.
        for (const QString &cardId : {alphaId, deltaId}) {
            await(m_alice->from(QStringLiteral("planner_card_deals"))
                      .insert(QJsonObject{{QStringLiteral("card_id"), cardId},
                                          {QStringLiteral("brand_name"), QStringLiteral("Acme")}})
                      .execute());
        }
        await(m_alice->from(QStringLiteral("planner_card_deal_payments"))
                  .insert(QJsonObject{{QStringLiteral("card_id"), alphaId},
                                      {QStringLiteral("payment_status"), QStringLiteral("invoiced")},
                                      {QStringLiteral("payment_due_on"), QStringLiteral("2026-02-01")}})
                  .execute());

        // The part before the colon names the key in the answer, so the embedded row arrives as
        // payment and not under its table's name.
        const QJsonArray chips
            = await(m_alice->from(QStringLiteral("planner_card_deals"))
                        .select(QStringLiteral("card_id,brand_name,deliverables,draft_due_on,publish_on,"
                                               "payment:planner_card_deal_payments(payment_status,payment_due_on)"))
                        .in(QStringLiteral("card_id"), {alphaId, deltaId})
                        .order(QStringLiteral("card_id"))
                        .execute())
                  .json()
                  .toArray();
        QCOMPARE(chips.size(), 2);
        // The rows are sorted by card id, which the server generates, so which deal comes first is
        // not known; looking them up by id avoids depending on it.
        QHash<QString, QJsonValue> payments;
        for (const QJsonValue &chip : chips)
            payments.insert(chip[QStringLiteral("card_id")].toString(), chip[QStringLiteral("payment")]);
        const QJsonValue alphaPayment = payments.value(alphaId);
        const QJsonValue deltaPayment = payments.value(deltaId);
        // The payment's key is unique, so a deal has at most one payment: an object, or null.
        QVERIFY(alphaPayment.isObject());
        // A key missing from the answer would read as undefined, not null, so this also shows that
        // the server did send the field.
        QVERIFY(deltaPayment.isNull());
        // The whole object is compared, so an embedded column that was not asked for would fail
        // the test.
        QCOMPARE(alphaPayment.toObject(),
                 (QJsonObject{{QStringLiteral("payment_status"), QStringLiteral("invoiced")},
                              {QStringLiteral("payment_due_on"), QStringLiteral("2026-02-01")}}));

        // The other way round the key points at one deal.
        const QJsonValue withDeal = await(m_alice->from(QStringLiteral("planner_card_deal_payments"))
                                              .select(QStringLiteral("card_id,deal:planner_card_deals(brand_name)"))
                                              .eq(QStringLiteral("card_id"), alphaId)
                                              .single()
                                              .execute())
                                        .json();
        // The embedded deal is a single object here too, holding just the one selected column.
        QCOMPARE(withDeal[QStringLiteral("deal")].toObject(),
                 (QJsonObject{{QStringLiteral("brand_name"), QStringLiteral("Acme")}}));

        // An upsert on the unique card id merges into the existing deal.
        const QJsonArray upserted
            = await(m_alice->from(QStringLiteral("planner_card_deals"))
                        .upsert(QJsonObject{{QStringLiteral("card_id"), alphaId},
                                            {QStringLiteral("brand_name"), QStringLiteral("Acme & Co")}},
                                {QStringLiteral("card_id")})
                        .returning(Returning::Representation)
                        .execute())
                  .json()
                  .toArray();
        QCOMPARE(upserted.size(), 1);
        QCOMPARE(upserted.at(0).toObject().value(QStringLiteral("brand_name")).toString(), QStringLiteral("Acme & Co"));
        // Read back separately, because the upsert's answer alone would not reveal a second deal
        // beside the merged one.
        const QJsonArray deals = await(m_alice->from(QStringLiteral("planner_card_deals"))
                                           .select()
                                           .eq(QStringLiteral("card_id"), alphaId)
                                           .execute())
                                     .json()
                                     .toArray();
        QCOMPARE(deals.size(), 1);
    }

    // Follows one temporary card through update and delete, with and without the changed rows in
    // the answer.
    void updateAndDeleteWithRepresentation()
    {
        // A card of its own, gone again by the end, so that the four shared ones keep their
        // values.
        const QJsonObject extra = insertCard(*m_alice,
                                             {{QStringLiteral("board_id"), m_boardId},
                                              {QStringLiteral("user_id"), m_alice->auth()->currentSession()->user.id},
                                              {QStringLiteral("title"), QStringLiteral("temp")},
                                              {QStringLiteral("position"), 99}});
        const QString id = extra.value(QStringLiteral("id")).toString();

        const QJsonArray updated = await(m_alice->from(QStringLiteral("planner_cards"))
                                             .update({{QStringLiteral("title"), QStringLiteral("renamed")}})
                                             .eq(QStringLiteral("id"), id)
                                             .returning(Returning::Representation)
                                             .select(QStringLiteral("id,title"))
                                             .execute())
                                       .json()
                                       .toArray();
        // Comparing the complete array shows that one row was changed and that the answer holds
        // only the two selected columns.
        QCOMPARE(updated,
                 (QJsonArray{
                     QJsonObject{{QStringLiteral("id"), id}, {QStringLiteral("title"), QStringLiteral("renamed")}}}));

        // With no representation requested, success is a 204 with an empty body, so there is no
        // JSON to parse.
        const RestResponse minimal = await(m_alice->from(QStringLiteral("planner_cards"))
                                               .update({{QStringLiteral("position"), 98}})
                                               .eq(QStringLiteral("id"), id)
                                               .execute());
        QCOMPARE(minimal.status, 204);
        QVERIFY(minimal.body.isEmpty());

        // Returns the rows that were deleted, so the size of the array tells how many there were.
        const auto deleteCard = [&] {
            return await(m_alice->from(QStringLiteral("planner_cards"))
                             .remove()
                             .eq(QStringLiteral("id"), id)
                             .returning(Returning::Representation)
                             .select(QStringLiteral("id"))
                             .execute())
                .json()
                .toArray();
        };
        QCOMPARE(deleteCard().size(), 1);
        // The second run finds no such card. That is not an error, only an empty list, so a caller
        // who must know has to look at the returned rows.
        QVERIFY(deleteCard().isEmpty());
    }

    // Covers a function that returns a plain value and one that returns nothing.
    void remoteProcedures()
    {
        const QJsonObject params{{QStringLiteral("board"), m_boardId}};
        // The answer is a bare JSON true, not an object or array. The same call by Bob gives
        // false, so the result depends on whose session sends it.
        QCOMPARE(await(m_alice->rpc(QStringLiteral("can_read_board"), params).execute()).json(), QJsonValue(true));
        QCOMPARE(await(m_bob->rpc(QStringLiteral("can_read_board"), params).execute()).json(), QJsonValue(false));

        // The null argument is sent explicitly. A function without a result answers 204, as a
        // write without representation does.
        const RestResponse voidCall = await(m_alice
                                                ->rpc(QStringLiteral("claim_signup_platform"),
                                                      {{QStringLiteral("p_platform"), QStringLiteral("mac")},
                                                       {QStringLiteral("p_version"), QJsonValue::Null}})
                                                .execute());
        QCOMPARE(voidCall.status, 204);
    }

    // The first column is a position in the request list inside refusals, so both must be kept in
    // the same order. Codes starting with PGRST come from PostgREST itself; the others are
    // PostgreSQL's SQLSTATE values passed through, such as 23505 for a unique violation.
    void refusals_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("code");
        QTest::newRow("unknown table") << 0 << 404 << "PGRST205";
        QTest::newRow("unknown function") << 1 << 404 << "PGRST202";
        QTest::newRow("unknown column") << 2 << 400 << "PGRST204";
        QTest::newRow("check constraint") << 3 << 400 << "23514";
        QTest::newRow("not a uuid") << 4 << 400 << "22P02";
        QTest::newRow("duplicate key") << 5 << 409 << "23505";
    }

    void refusals()
    {
        QFETCH(int, index);
        const QString user = m_alice->auth()->currentSession()->user.id;
        // Functions and not finished queries, so only the chosen request is built, and the
        // duplicate key case can build its insert twice.
        const QList<std::function<PostgrestQuery()>> requests = {
            [&] { return m_alice->from(QStringLiteral("no_such_table")).select(); },
            [&] { return m_alice->rpc(QStringLiteral("no_such_function")); },
            [&] {
                // The number is irrelevant, as the column is rejected before any value could be
                // compared.
                return m_alice->from(QStringLiteral("planner_cards")).select().eq(QStringLiteral("no_such_column"), 1);
            },
            [&] {
                // The row is otherwise valid and belongs to the user's own board, so the priority
                // is the one thing the check constraint can reject.
                return m_alice->from(QStringLiteral("planner_cards"))
                    .insert(QJsonObject{{QStringLiteral("board_id"), m_boardId},
                                        {QStringLiteral("user_id"), user},
                                        {QStringLiteral("priority"), QStringLiteral("bogus")}});
            },
            [&] {
                return m_alice->from(QStringLiteral("planner_cards")).select().eq(QStringLiteral("id"), "not-a-uuid");
            },
            [&] {
                // Gamma has received no deal in the earlier tests, so the first insert works and
                // only a repeat collides.
                return m_alice->from(QStringLiteral("planner_card_deals"))
                    .insert(QJsonObject{{QStringLiteral("card_id"), m_cardIds.value(kGamma)},
                                        {QStringLiteral("brand_name"), QStringLiteral("Acme")}});
            },
        };
        // Stores the deal once, so that sending the same insert again below hits the unique key.
        if (index == 5)
            await(requests.at(5)().execute());
        const std::optional<BackendError> error = awaitError(requests.at(index)().execute());
        QVERIFY(error);
        // An HTTP kind means that the server answered and refused, as opposed to a transport
        // failure where no answer came.
        QCOMPARE(error->kind(), BackendError::Kind::Http);
        QTEST(error->httpStatus(), "status");
        QTEST(error->code(), "code");
        QVERIFY(!error->message().isEmpty());
    }

    // Bob's reads, updates and deletes simply find nothing, while his insert is refused outright.
    // The final read by Alice shows that her card was left alone.
    void rowLevelSecurityHidesAndProtectsOtherUsersRows()
    {
        const QString alphaId = m_cardIds.value(kAlpha);
        QVERIFY(await(m_bob->from(QStringLiteral("planner_cards"))
                          .select()
                          .eq(QStringLiteral("board_id"), m_boardId)
                          .execute())
                    .json()
                    .toArray()
                    .isEmpty());
        // Alice's deals from embeddedPaymentAndUpsert are stored by now, yet a read without any
        // filter shows Bob none of them.
        QVERIFY(await(m_bob->from(QStringLiteral("planner_card_deals")).select().execute()).json().toArray().isEmpty());

        // The card's correct id is used, so the empty answer means that Bob cannot reach the row,
        // not that it does not exist.
        const QJsonArray updated = await(m_bob->from(QStringLiteral("planner_cards"))
                                             .update({{QStringLiteral("title"), QStringLiteral("hijacked")}})
                                             .eq(QStringLiteral("id"), alphaId)
                                             .returning(Returning::Representation)
                                             .execute())
                                       .json()
                                       .toArray();
        QVERIFY(updated.isEmpty());
        const QJsonArray deleted = await(m_bob->from(QStringLiteral("planner_cards"))
                                             .remove()
                                             .eq(QStringLiteral("id"), alphaId)
                                             .returning(Returning::Representation)
                                             .execute())
                                       .json()
                                       .toArray();
        QVERIFY(deleted.isEmpty());

        // Bob gives his own user id truthfully, so it is the board belonging to someone else that
        // gets the row rejected. 42501 is PostgreSQL's code for insufficient privilege.
        const std::optional<BackendError> intrusion
            = awaitError(m_bob->from(QStringLiteral("planner_cards"))
                             .insert(QJsonObject{{QStringLiteral("board_id"), m_boardId},
                                                 {QStringLiteral("user_id"), m_bob->auth()->currentSession()->user.id},
                                                 {QStringLiteral("title"), QStringLiteral("intruder")}})
                             .execute());
        QVERIFY(intrusion);
        QCOMPARE(intrusion->httpStatus(), 403);
        QCOMPARE(intrusion->code(), QStringLiteral("42501"));

        // Untouched, as its owner sees it.
        QCOMPARE(await(boardCards().eq(QStringLiteral("id"), alphaId).single().execute())
                     .json()
                     .toObject()
                     .value(QStringLiteral("title"))
                     .toString(),
                 kAlpha);

        // Without a session the key alone reads nothing of anybody's: refused, or no row.
        BackendClient anonymous(settings());
        // Both outcomes count as success: an empty list, or an exception that must then carry 401.
        try {
            QVERIFY(
                await(anonymous.from(QStringLiteral("planner_cards")).select().execute()).json().toArray().isEmpty());
        } catch (const BackendError &e) {
            QCOMPARE(e.httpStatus(), 401);
        }
    }

    // The client goes away while its request is under way: the caller gets an error, nothing
    // touches the freed client (the sanitizers watch).
    void abandonedRequestEndsQuietly()
    {
        // A client of its own, since it is about to be destroyed; the shared ones are still
        // needed.
        auto client = std::make_unique<BackendClient>(settings());
        std::optional<RestResponse> result;
        std::exception_ptr error;
        bool done = false;
        // Starts the request and returns at once. The outcome is stored in the three variables,
        // which belong to the test and not to the client, so they outlast it.
        runInto(client->from(QStringLiteral("planner_cards")).select().execute(), result, error, done);
        // The event loop has not run since the request was started, so no reply can have been
        // handled yet.
        client.reset();
        spinUntil(done);
        QVERIFY(!result);
        try {
            // Turns the stored exception back into a thrown one, so that its type and its network
            // error can be examined.
            std::rethrow_exception(error);
        } catch (const BackendError &e) {
            QCOMPARE(e.networkError(), QNetworkReply::OperationCanceledError);
        }
    }

    // When no connection can be made, the error has to say so by itself: a transport kind, the
    // network's own code, and no HTTP status.
    void transportFailureKeepsTheNetworkError()
    {
        BackendClientSettings s = settings();
        s.url = QUrl(QStringLiteral("http://127.0.0.1:9")); // nothing listens on the discard port
        BackendClient client(s);
        const std::optional<BackendError> error = awaitError(client.from(QStringLiteral("planner_cards"))
                                                                 .select()
                                                                 .eq(QStringLiteral("title"), "secret words")
                                                                 .execute());
        QVERIFY(error);
        QCOMPARE(error->kind(), BackendError::Kind::Transport);
        QCOMPARE(error->networkError(), QNetworkReply::ConnectionRefusedError);
        // Zero stands for no status at all, because no answer was received.
        QCOMPARE(error->httpStatus(), 0);
        // The filter value is part of the request's address, so an error text that quoted the full
        // address would give away what the user searched for.
        QVERIFY(!QString::fromUtf8(error->what()).contains(QStringLiteral("secret")));
    }
};

// Runs the slots without a GUI. The moc include below is needed because the Q_OBJECT class is
// defined in a source file.
QTEST_GUILESS_MAIN(TestRestClient)
#include "tst_restclient.moc"
