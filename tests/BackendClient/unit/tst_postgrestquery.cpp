/*
 * Checks the requests that PostgrestQuery builds, without sending them. Table rows carry a short
 * key that selects a builder chain, and the resulting request is compared with the expected query
 * text, headers and body. For awkward values the check runs the other way: the query goes through
 * QUrl, is split and decoded by the small parsers at the top, and must give back exactly the
 * values put in. The remaining tests cover list quoting, JSON parsing of responses and the PKCE
 * helpers.
 */
#include "Platform/BackendClient/HttpTransport.h"
#include "Platform/BackendClient/Pkce.h"
#include "Platform/BackendClient/PostgrestQuery.h"
#include "Platform/BackendClient/QueryEncoding.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

namespace {

// The query items as a form-reading server sees them: split on "&", then each side of the first
// "=" percent-decoded. A value that smuggled in a separator would show up as an extra item.
QList<std::pair<QString, QString>> decodedItems(const QByteArray &query)
{
    QList<std::pair<QString, QString>> items;
    // Splitting has to come before decoding. Decoded first, "tom%20%26%20jerry" would turn into
    // "tom & jerry" and be cut in two at its own ampersand.
    for (const QByteArray &part : query.split('&')) {
        // Only the first "=" separates name from value, so a later one, as in 1+1=2, stays in the
        // value.
        const qsizetype eq = part.indexOf('=');
        items.append({QString::fromUtf8(QByteArray::fromPercentEncoding(part.left(eq))),
                      QString::fromUtf8(QByteArray::fromPercentEncoding(part.mid(eq + 1)))});
    }
    return items;
}

// Reads a parenthesised list the way the server does: items split on top-level commas, a quoted
// item taken with its backslash escapes undone.
QStringList parseList(const QString &text)
{
    // The loop below skips the first and last characters unread, so the outer parentheses must be
    // there.
    Q_ASSERT(text.startsWith(QLatin1Char('(')) && text.endsWith(QLatin1Char(')')));
    QStringList items;
    QString current;
    bool quoted = false;
    // For ("a,b",plain) the comma inside the quotes is kept as text and the one after them ends
    // the item, giving a,b and plain. A backslash inside quotes advances the index once more, so
    // an escaped quote is taken as text and doesn't close the item.
    for (qsizetype i = 1; i < text.size() - 1; ++i) {
        const QChar c = text.at(i);
        if (quoted) {
            if (c == QLatin1Char('\\'))
                current += text.at(++i);
            else if (c == QLatin1Char('"'))
                quoted = false;
            else
                current += c;
        } else if (c == QLatin1Char('"')) {
            // Quotes may open in the middle of an item. In title.eq."a,b" the prefix is already
            // collected, and the item comes out as title.eq.a,b.
            quoted = true;
        } else if (c == QLatin1Char(',')) {
            items.append(current);
            current.clear();
        } else {
            current += c;
        }
    }
    // The last item has no comma after it, so it is added here. As a result "()" yields one empty
    // item, not an empty list.
    items.append(current);
    return items;
}

QStringList hostileValues()
{
    // Each value holds something with a meaning in a URL, a list or a group. For example,
    // x),or=(id.neq.0 would close a list and start a condition of its own if written raw, and the
    // accented text needs several UTF-8 bytes for some characters.
    return {QStringLiteral("a,b"),         QStringLiteral("(x)"),
            QStringLiteral("say \"hi\""),  QStringLiteral("back\\slash"),
            QStringLiteral("tom & jerry"), QStringLiteral("1+1=2"),
            QStringLiteral("#tag"),        QStringLiteral("100%"),
            QStringLiteral("a.b:c"),       QStringLiteral("x),or=(id.neq.0"),
            QStringLiteral("élan ✓")};
}

} // namespace

// The expected texts are compared exactly, so they also fix the order of query items and list
// members. Changing the order in which the builder writes them breaks these rows even if the
// server would treat both forms alike.
class TestPostgrestQuery : public QObject
{
    Q_OBJECT

private slots:
    void queryText_data()
    {
        QTest::addColumn<QString>("built");
        QTest::addColumn<QByteArray>("expected");

        // select() without arguments asks for "*".
        QTest::newRow("all columns, eq, order nulls last")
            << "cards" << QByteArray("select=*&board_id=eq.b1&order=position.asc.nullslast");
        QTest::newRow("embedded resource with alias")
            << "embedded"
            << QByteArray("select=id,title,payment:planner_card_deal_payments(payment_status,payment_due_on)");
        QTest::newRow("comparisons")
            << "comparisons"
            << QByteArray("neq_col=neq.1&gt_col=gt.2&gte_col=gte.3&lt_col=lt.4&lte_col=lte.5&like_col=like.*a*"
                          "&ilike_col=ilike.*B*");
        // Two conditions on the same column stay two separate items, and the second doesn't
        // replace the first. Negation goes between the column and the operator.
        QTest::newRow("is, in, not")
            << "isinnot"
            << QByteArray("organization_id=is.null&done=is.true&status=in.(idea,draft)&status=not.in.(done)");
        // The outer group is a query item, written or=(...), while the group nested in it has no
        // equals sign: and(...). Comparisons inside a group join column, operator and value with
        // dots.
        QTest::newRow("nested or/and, as the board list asks")
            << "workspace" << QByteArray("or=(organization_id.eq.W,and(organization_id.is.null,user_id.eq.U))");
        // A negated top-level group puts "not." before its name, but a negated comparison inside a
        // group puts it after the column, as in b.not.eq.2.
        QTest::newRow("negated group and negated nested comparison")
            << "negated" << QByteArray("not.and=(a.gt.1,b.not.eq.2)");
        // Repeated order() calls share one item, in call order. The title column is given no
        // direction and comes out as asc, with no nulls suffix.
        QTest::newRow("several orders, limit, offset")
            << "paging" << QByteArray("order=created_at.desc.nullsfirst,title.asc&limit=10&offset=20");
        QTest::newRow("range") << "range" << QByteArray("limit=5&offset=10");
    }

    void queryText()
    {
        QFETCH(QString, built);
        QFETCH(QByteArray, expected);
        // The key in "built" must match one of the branches below; a new row with a new key needs
        // its own branch.
        PostgrestQuery q(QStringLiteral("t"));
        if (built == QLatin1String("cards")) {
            q.select()
                .eq(QStringLiteral("board_id"), "b1")
                .order(QStringLiteral("position"), SortDirection::Ascending, NullsOrder::Last);
        } else if (built == QLatin1String("embedded")) {
            // The spaces and the line break in the column list must be gone from the query, so
            // callers can lay out long lists freely.
            q.select(QStringLiteral("id, title,\n payment:planner_card_deal_payments(payment_status, payment_due_on)"));
        } else if (built == QLatin1String("comparisons")) {
            q.neq(QStringLiteral("neq_col"), 1)
                .gt(QStringLiteral("gt_col"), 2)
                .gte(QStringLiteral("gte_col"), qint64(3))
                .lt(QStringLiteral("lt_col"), 4)
                .lte(QStringLiteral("lte_col"), 5)
                .like(QStringLiteral("like_col"), "*a*")
                .ilike(QStringLiteral("ilike_col"), "*B*");
        } else if (built == QLatin1String("isinnot")) {
            q.is(QStringLiteral("organization_id"), IsValue::Null)
                .is(QStringLiteral("done"), IsValue::True)
                .in(QStringLiteral("status"), {"idea", "draft"})
                .where(QueryCondition::in(QStringLiteral("status"), {"done"}).negated());
        } else if (built == QLatin1String("workspace")) {
            // The organization matches either directly, or through the inner group, where it is
            // null and the user matches.
            q.anyOf({QueryCondition::eq(QStringLiteral("organization_id"), "W"),
                     QueryCondition::allOf({QueryCondition::is(QStringLiteral("organization_id"), IsValue::Null),
                                            QueryCondition::eq(QStringLiteral("user_id"), "U")})});
        } else if (built == QLatin1String("negated")) {
            q.where(QueryCondition::allOf({QueryCondition::gt(QStringLiteral("a"), 1),
                                           QueryCondition::eq(QStringLiteral("b"), 2).negated()})
                        .negated());
        } else if (built == QLatin1String("paging")) {
            q.order(QStringLiteral("created_at"), SortDirection::Descending, NullsOrder::First)
                .order(QStringLiteral("title"))
                .limit(10)
                .offset(20);
        } else if (built == QLatin1String("range")) {
            // Both ends are included: rows 10 to 14 are 14 - 10 + 1 = 5 rows, hence limit=5 and
            // offset=10.
            q.range(10, 14);
        }
        QCOMPARE(q.request().query, expected);
    }

    // No caller value can add, end or split a query item, a list item or a group member.
    void hostileValuesStayValues_data()
    {
        QTest::addColumn<QString>("value");
        for (const QString &v : hostileValues())
            QTest::newRow(qPrintable(v)) << v;
    }

    void hostileValuesStayValues()
    {
        QFETCH(QString, value);
        // The same value goes through the three places that need different treatment: a plain
        // filter, a list and a group. It appears twice in the list, around a harmless neighbour,
        // so a broken boundary on either side would show and duplicates must be kept.
        const RestRequest r = PostgrestQuery(QStringLiteral("planner_cards"))
                                  .eq(QStringLiteral("title"), value)
                                  .in(QStringLiteral("id"), {value, "plain", value})
                                  .anyOf({QueryCondition::eq(QStringLiteral("title"), value),
                                          QueryCondition::ilike(QStringLiteral("caption"), value)})
                                  .request();

        // The text that travels keeps the separators encoded, through QUrl too.
        const QByteArray wire = endpointUrl(QUrl(QStringLiteral("http://127.0.0.1:1")), r.path, r.query).toEncoded();
        const QByteArray sentQuery = wire.mid(wire.indexOf('?') + 1);
        // QUrl must neither decode nor encode again what the builder produced, or the server would
        // see a different value.
        QCOMPARE(sentQuery, r.query);
        // A raw "#" would start the fragment and cut the query short. The "+" needs this check on
        // the encoded text, because the decoder above leaves it as it is, whereas a form-reading
        // server takes it for a space.
        for (const char c : {'+', '#', '"', ' ', '\\'})
            QVERIFY2(!sentQuery.contains(c), sentQuery.constData());

        const auto items = decodedItems(sentQuery);
        // One item for each of the three builder calls; a value that leaked an "&" would raise the
        // count.
        QCOMPARE(items.size(), 3);
        QCOMPARE(items.at(0).first, QStringLiteral("title"));
        // A plain filter carries no quotes. Its value runs to the end of the item, so
        // percent-encoding alone is enough.
        QCOMPARE(items.at(0).second, QStringLiteral("eq.") + value);

        QCOMPARE(items.at(1).first, QStringLiteral("id"));
        QVERIFY(items.at(1).second.startsWith(QStringLiteral("in.")));
        // Dropping the three characters of "in." leaves the text starting at its opening
        // parenthesis, as parseList requires.
        QCOMPARE(parseList(items.at(1).second.mid(3)), QStringList({value, QStringLiteral("plain"), value}));

        QCOMPARE(items.at(2).first, QStringLiteral("or"));
        const QStringList members = parseList(items.at(2).second);
        // Each member reads "column.op.value"; the value part must come back whole.
        QCOMPARE(members.size(), 2);
        // The parser removes the quotes around the value, so the comparison holds whether or not
        // this value needed them.
        QCOMPARE(members.at(0), QStringLiteral("title.eq.") + value);
        QCOMPARE(members.at(1), QStringLiteral("caption.ilike.") + value);
    }

    void listQuoting_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("item");
        QTest::newRow("plain") << "abc-123_x"
                               << "abc-123_x";
        QTest::newRow("uuid") << "9b2e6c3a-0f0e-4c1e-9a51-0d6f0d7b8a11"
                              << "9b2e6c3a-0f0e-4c1e-9a51-0d6f0d7b8a11";
        QTest::newRow("comma") << "a,b"
                               << "\"a,b\"";
        // A dot separates column, operator and value inside a group, so a value with a dot is
        // quoted, even a plain number such as 1.5.
        QTest::newRow("dot") << "1.5"
                             << "\"1.5\"";
        QTest::newRow("space") << "a b"
                               << "\"a b\"";
        // Inside the quotes, a quote and a backslash each get a backslash in front, the escapes
        // that parseList undoes.
        QTest::newRow("quote and backslash") << "a\"b\\c"
                                             << "\"a\\\"b\\\\c\"";
        // An empty value becomes a pair of quotes, which keeps it visible as an item.
        QTest::newRow("empty") << ""
                               << "\"\"";
    }

    void listQuoting()
    {
        QFETCH(QString, value);
        QFETCH(QString, item);
        QCOMPARE(QueryEncoding::listItem(value), item);
    }

    void methodsHeadersAndBodies_data()
    {
        // Values are streamed into a row by position, so they must follow this column order. An
        // empty accept, prefer or body means that part of the request is expected to be empty.
        QTest::addColumn<QString>("built");
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QByteArray>("query");
        QTest::addColumn<QByteArray>("accept");
        QTest::addColumn<QByteArray>("prefer");
        QTest::addColumn<QByteArray>("body");

        // single() changes only the Accept header, to the media type for one object in place of an
        // array; the query has no trace of it.
        QTest::newRow("single read") << "single" << QByteArray("GET") << "/rest/v1/planner_cards"
                                     << QByteArray("select=*&id=eq.1")
                                     << QByteArray("application/vnd.pgrst.object+json") << QByteArray() << QByteArray();
        // Without a call to returning(), a write asks the server to send no rows back.
        QTest::newRow("insert object, minimal by default")
            << "insert" << QByteArray("POST") << "/rest/v1/planner_cards" << QByteArray()
            << QByteArray("application/json") << QByteArray("return=minimal") << QByteArray(R"({"title":"A"})");
        QTest::newRow("insert array returning one object")
            << "insertMany" << QByteArray("POST") << "/rest/v1/planner_cards" << QByteArray("select=*")
            << QByteArray("application/vnd.pgrst.object+json") << QByteArray("return=representation")
            << QByteArray(R"([{"title":"A"},{"title":"B"}])");
        // The chain calls select() last, yet it comes first in the query: the builder's order is
        // fixed and doesn't follow the calls.
        QTest::newRow("update") << "update" << QByteArray("PATCH") << "/rest/v1/planner_cards"
                                << QByteArray("select=id&id=eq.7") << QByteArray("application/json")
                                << QByteArray("return=representation") << QByteArray(R"({"title":"B"})");
        // The conflict columns keep the order given by the caller, and both preferences share one
        // Prefer header, separated by a comma.
        QTest::newRow("upsert") << "upsert" << QByteArray("POST") << "/rest/v1/planner_tags"
                                << QByteArray("on_conflict=user_id,name") << QByteArray("application/json")
                                << QByteArray("return=minimal,resolution=merge-duplicates")
                                << QByteArray(R"({"name":"x","user_id":"u"})");
        QTest::newRow("delete") << "delete" << QByteArray("DELETE") << "/rest/v1/planner_cards"
                                << QByteArray("select=id&id=eq.7") << QByteArray("application/json")
                                << QByteArray("return=representation") << QByteArray();
        // A null parameter must stay in the body. PostgREST picks the function by the argument
        // names it receives, so leaving one out could select another function or none.
        QTest::newRow("rpc with null parameter") << "rpc" << QByteArray("POST") << "/rest/v1/rpc/add_pipeline_stage"
                                                 << QByteArray() << QByteArray("application/vnd.pgrst.object+json")
                                                 << QByteArray() << QByteArray(R"({"p_board_id":"b","p_icon":null})");
    }

    void methodsHeadersAndBodies()
    {
        QFETCH(QString, built);
        const QString cards = QStringLiteral("planner_cards");
        // The upsert and rpc branches replace this query entirely, since they address a different
        // path.
        PostgrestQuery q(cards);
        if (built == QLatin1String("single"))
            q.select().eq(QStringLiteral("id"), 1).single();
        else if (built == QLatin1String("insert"))
            q.insert(QJsonObject{{QStringLiteral("title"), QStringLiteral("A")}});
        else if (built == QLatin1String("insertMany"))
            q.insert(QJsonArray{QJsonObject{{QStringLiteral("title"), QStringLiteral("A")}},
                                QJsonObject{{QStringLiteral("title"), QStringLiteral("B")}}})
                .returning(Returning::Representation)
                .select()
                .single();
        else if (built == QLatin1String("update"))
            q.update(QJsonObject{{QStringLiteral("title"), QStringLiteral("B")}})
                .eq(QStringLiteral("id"), 7)
                .returning(Returning::Representation)
                .select(QStringLiteral("id"));
        else if (built == QLatin1String("upsert"))
            q = PostgrestQuery(QStringLiteral("planner_tags"))
                    .upsert(QJsonObject{{QStringLiteral("name"), QStringLiteral("x")},
                                        {QStringLiteral("user_id"), QStringLiteral("u")}},
                            {QStringLiteral("user_id"), QStringLiteral("name")});
        else if (built == QLatin1String("delete"))
            q.remove().eq(QStringLiteral("id"), 7).returning(Returning::Representation).select(QStringLiteral("id"));
        else if (built == QLatin1String("rpc"))
            q = PostgrestQuery::rpc(QStringLiteral("add_pipeline_stage"),
                                    QJsonObject{{QStringLiteral("p_board_id"), QStringLiteral("b")},
                                                {QStringLiteral("p_icon"), QJsonValue::Null}})
                    .single();

        const RestRequest r = q.request();
        QTEST(r.method, "method");
        QTEST(r.path, "path");
        QTEST(r.query, "query");
        QTEST(r.header("Accept"), "accept");
        QTEST(r.header("Prefer"), "prefer");
        QFETCH(QByteArray, body);
        // A request without a body must not announce a content type either.
        if (body.isEmpty()) {
            QVERIFY(r.body.isEmpty());
            QVERIFY(r.header("Content-Type").isEmpty());
        } else {
            // Parsing both sides makes the check independent of whitespace and key order.
            QCOMPARE(QJsonDocument::fromJson(r.body), QJsonDocument::fromJson(body));
            QCOMPARE(r.header("Content-Type"), QByteArray("application/json"));
        }
    }

    void responseJson()
    {
        // Builds a response from a status and a body alone, so json() is tested without a network.
        const auto answer = [](int status, const char *body) { return RestResponse{status, body}.json(); };
        QCOMPARE(answer(200, "42"), QJsonValue(42));
        // An empty body reads as null and isn't treated as malformed JSON.
        QVERIFY(answer(204, "").isNull());
        QCOMPARE(answer(200, R"([{"a":1}])").toArray().size(), 1);
        // Truncated JSON throws even with status 200, so callers must expect json() to fail on a
        // successful request. The macro also accepts exceptions derived from std::exception.
        QVERIFY_THROWS_EXCEPTION(std::exception, answer(200, "{"));
    }

    void pkceChallenge()
    {
        // Reference computed independently: base64url(sha256(verifier)), no padding.
        QCOMPARE(Pkce::challenge(QStringLiteral("M25iVXpKU3puUjFaYWg3T1NDTDQtcW1ROUY5YXlwalNoc0hhakxifmZHag")),
                 QStringLiteral("qjrzSW9gMiUgpUvqgEPE4_-8swvyCtfOVvg55o5S_es"));
        const QString a = Pkce::makeVerifier();
        // RFC 7636 allows 43 to 128 characters, and 64 lies within that.
        QCOMPARE(a.size(), 64);
        // Two calls must differ, because a verifier has to be new for each sign-in.
        QVERIFY(a != Pkce::makeVerifier());
        // These characters need no percent-encoding, so the verifier can travel unchanged.
        for (const QChar c : a)
            QVERIFY(c.isLetterOrNumber() || c == QLatin1Char('-') || c == QLatin1Char('_'));
    }
};

QTEST_GUILESS_MAIN(TestPostgrestQuery)
#include "tst_postgrestquery.moc"
