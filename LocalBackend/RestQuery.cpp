/*
 * Parses the query items of a REST request into a RestQuery, without looking at the database.
 * RestQuery::parse sends each item by its key to a small parser: SelectReader for the select list,
 * Reader for filters and logic groups, plain splitting for the rest. Filters become LogicNode
 * trees whose leaves are conditions. Both readers walk their text once with a position that moves
 * forward, recursing for nested parts under a depth limit. Text that does not fit ends the parse
 * with a thrown RestError, so a caller gets either a complete query or none.
 */
#include "LocalBackend/RestQuery.h"

#include "LocalBackend/RestError.h"

namespace LocalBackend {

namespace {

// Groups and embeds are read and turned into SQL recursively: a request nesting them without end
// must not run the server out of stack. Real queries nest a handful of levels.
constexpr int maxNesting = 32;
// Each level of embedding multiplies the rows a read builds: ten levels once ran PostgreSQL out of
// memory. The application nests one level; a few more leave room.
constexpr int maxEmbedDepth = 4;

[[noreturn]] void notSupported(const QString &feature)
{
    throw RestError(400, QStringLiteral("PGRST127"), QStringLiteral("Feature not implemented"),
                    QStringLiteral("%1 is not supported by the local backend").arg(feature));
}

// The match is exact and case-sensitive. An unknown word gives nullopt, which readOperation
// reports together with its position.
std::optional<FilterOp> opFromText(const QString &text)
{
    static const QList<QPair<QString, FilterOp>> ops = {
        {QStringLiteral("eq"), FilterOp::Eq},     {QStringLiteral("neq"), FilterOp::Neq},
        {QStringLiteral("gt"), FilterOp::Gt},     {QStringLiteral("gte"), FilterOp::Gte},
        {QStringLiteral("lt"), FilterOp::Lt},     {QStringLiteral("lte"), FilterOp::Lte},
        {QStringLiteral("like"), FilterOp::Like}, {QStringLiteral("ilike"), FilterOp::Ilike},
        {QStringLiteral("is"), FilterOp::Is},     {QStringLiteral("in"), FilterOp::In},
    };
    for (const auto &[name, op] : ops) {
        if (name == text)
            return op;
    }
    return std::nullopt;
}

// Reads the text of logic groups and "in" lists, where values may be double-quoted.
class Reader
{
public:
    explicit Reader(QString text)
        : m_text(std::move(text))
    { }

    bool atEnd() const { return m_pos >= m_text.size(); }
    // At the end this gives a null character, which equals none of the syntax characters, so
    // expect() and the loops below need no end check of their own for a missing "," or ")".
    QChar peek() const { return atEnd() ? QChar() : m_text[m_pos]; }
    bool startsWith(const QString &prefix) const { return QStringView(m_text).mid(m_pos).startsWith(prefix); }
    // Does not check the end: call it only after startsWith() or peek() has matched that many
    // characters.
    void skip(qsizetype n) { m_pos += n; }

    void expect(QChar c)
    {
        if (peek() != c)
            fail(QStringLiteral("expected \"%1\"").arg(c));
        ++m_pos;
    }

    // A name up to the next ".", "(", "," or ")".
    QString name()
    {
        const qsizetype start = m_pos;
        while (!atEnd() && peek() != u'.' && peek() != u'(' && peek() != u',' && peek() != u')')
            ++m_pos;
        if (m_pos == start)
            fail(QStringLiteral("expected a name"));
        return m_text.mid(start, m_pos - start);
    }

    // A value inside a list: quoted with backslash escapes, or bare up to "," or ")".
    QString value()
    {
        // A backslash takes the next character literally, so "a\"b,c" in quotes reads as a"b,c and
        // its comma does not end the value.
        if (peek() == u'"') {
            ++m_pos;
            QString out;
            while (true) {
                if (atEnd())
                    fail(QStringLiteral("unterminated quoted value"));
                const QChar c = m_text[m_pos++];
                if (c == u'"')
                    return out;
                if (c == u'\\') {
                    if (atEnd())
                        fail(QStringLiteral("unterminated quoted value"));
                    out.append(m_text[m_pos++]);
                } else {
                    out.append(c);
                }
            }
        }
        // A bare value may be empty, as in "a.eq.,b.eq.1", where the first condition compares with
        // an empty text. Quotes and "(" are refused here; a value containing them has to be quoted
        // as a whole.
        const qsizetype start = m_pos;
        while (!atEnd() && peek() != u',' && peek() != u')') {
            if (peek() == u'(' || peek() == u'"')
                fail(QStringLiteral("unexpected \"%1\" in a value").arg(peek()));
            ++m_pos;
        }
        return m_text.mid(start, m_pos - start);
    }

    // Reads "(a,b)" into its values. "()" gives an empty list, but "(a,)" gives two values, the
    // second one empty, because a comma promises another value.
    QStringList list()
    {
        expect(u'(');
        QStringList out;
        if (peek() == u')') {
            ++m_pos;
            return out;
        }
        while (true) {
            out.append(value());
            if (peek() == u',') {
                ++m_pos;
                continue;
            }
            expect(u')');
            return out;
        }
    }

    [[noreturn]] void fail(const QString &why) const
    {
        throw RestError::badQuery(QStringLiteral("failed to parse filter (%1)").arg(m_text),
                                  QStringLiteral("%1 at position %2").arg(why).arg(m_pos));
    }

    // Called once for each group opened. With a limit of 32, the 33rd open group is refused before
    // its contents are read. An error leaves the depth unbalanced, which does no harm because the
    // throw ends the use of this reader.
    void enterGroup()
    {
        if (++m_depth > maxNesting)
            fail(QStringLiteral("groups nested too deeply"));
    }
    void leaveGroup() { --m_depth; }

private:
    QString m_text;
    qsizetype m_pos = 0;
    int m_depth = 0;
};

// "[not.]op.value" after the column; inside logic groups the value may be quoted.
void readOperation(Reader &reader, LogicNode &node, bool insideGroup)
{
    // One "not." is taken at most: in "not.not.eq.1" the second "not" is read as the operator's
    // name and refused.
    if (reader.startsWith(QStringLiteral("not."))) {
        node.negated = true;
        reader.skip(4);
    }
    const QString opText = reader.name();
    const auto op = opFromText(opText);
    if (!op)
        reader.fail(QStringLiteral("unknown operator \"%1\"").arg(opText));
    reader.expect(u'.');
    node.leaf.op = *op;
    // The list brings its own parentheses and quoting, so "in" is read the same way inside and
    // outside a group.
    if (*op == FilterOp::In) {
        node.leaf.values = reader.list();
        return;
    }
    // Outside a group the value is left empty and unread; parseFilter fills it in from the raw
    // text.
    node.leaf.values = {insideGroup ? reader.value() : QString()};
}

// Declared ahead because groups and their items call each other.
LogicNode readGroupBody(Reader &reader, LogicNode::Kind kind, bool negated);

// Reads one member of a group: either another group or "column.op.value". The "(" belongs to the
// prefixes tested, so a column named "and" or "or", which is followed by a ".", is still read as a
// column.
LogicNode readLogicItem(Reader &reader)
{
    bool negated = false;
    if (reader.startsWith(QStringLiteral("not.and(")) || reader.startsWith(QStringLiteral("not.or("))) {
        negated = true;
        reader.skip(4);
    }
    if (reader.startsWith(QStringLiteral("and("))) {
        // Skips the word but leaves the "(" for readGroupBody, which expects it.
        reader.skip(3);
        return readGroupBody(reader, LogicNode::Kind::And, negated);
    }
    if (reader.startsWith(QStringLiteral("or("))) {
        reader.skip(2);
        return readGroupBody(reader, LogicNode::Kind::Or, negated);
    }
    LogicNode node;
    node.leaf.column = reader.name();
    reader.expect(u'.');
    readOperation(reader, node, true);
    return node;
}

// Reads from "(" to its matching ")". For "(a.eq.1,or(b.is.null,c.gt.2))" the result is a group
// with two children: the leaf on a, and an Or group holding the leaves on b and c. An empty group
// "()" fails, since the first item must have a name.
LogicNode readGroupBody(Reader &reader, LogicNode::Kind kind, bool negated)
{
    LogicNode group;
    group.kind = kind;
    group.negated = negated;
    reader.enterGroup();
    reader.expect(u'(');
    while (true) {
        group.children.append(readLogicItem(reader));
        if (reader.peek() == u',') {
            reader.skip(1);
            continue;
        }
        reader.expect(u')');
        reader.leaveGroup();
        return group;
    }
}

// Walks the whole tree, so an "is" deep inside nested groups is checked too. It has to run after
// the values are final, and letter case does not matter: "is.NULL" passes.
void checkIsValues(const LogicNode &node)
{
    if (node.kind != LogicNode::Kind::Leaf) {
        for (const auto &child : node.children)
            checkIsValues(child);
        return;
    }
    if (node.leaf.op == FilterOp::Is) {
        static const QStringList allowed
            = {QStringLiteral("null"), QStringLiteral("true"), QStringLiteral("false"), QStringLiteral("unknown")};
        if (!allowed.contains(node.leaf.values.value(0).toLower()))
            throw RestError::badQuery(QStringLiteral("\"is\" takes null, true, false or unknown"));
    }
}

// Parses a filter whose key is the column and whose text is "[not.]op.value".
LogicNode parseFilter(const QString &column, const QString &text)
{
    Reader reader(text);
    LogicNode node;
    node.leaf.column = column;
    readOperation(reader, node, false);
    if (node.leaf.op == FilterOp::In) {
        if (!reader.atEnd())
            reader.fail(QStringLiteral("text after the list"));
    } else {
        // Outside groups the value is the whole rest of the text, quotes and all.
        node.leaf.values = {text.mid(text.indexOf(u'.', node.negated ? 4 : 0) + 1)};
    }
    checkIsValues(node);
    return node;
}

// select=a,b:c,rel:table!fk(x,y)
class SelectReader
{
public:
    explicit SelectReader(QString text)
        : m_text(std::move(text))
    { }

    // Reads items separated by commas. A nested list ends at its ")", which is consumed here,
    // while the outermost list must reach the end of the text, so a stray ")" is refused.
    QList<SelectItem> items(bool nested)
    {
        QList<SelectItem> out;
        while (true) {
            out.append(item());
            if (peek() == u',') {
                ++m_pos;
                continue;
            }
            if (nested) {
                if (peek() != u')')
                    fail();
                ++m_pos;
            } else if (m_pos != m_text.size()) {
                fail();
            }
            return out;
        }
    }

private:
    QChar peek() const { return m_pos < m_text.size() ? m_text[m_pos] : QChar(); }

    // Reads up to the next syntax character and trims spaces around the word. Nothing left means
    // an error, which is how "a,,b", a trailing comma and an empty embed "rel()" are refused. A
    // double quote also stops the word, and no caller accepts one, so quoted names fail.
    QString word()
    {
        const qsizetype start = m_pos;
        while (m_pos < m_text.size()) {
            const QChar c = m_text[m_pos];
            if (c == u',' || c == u'(' || c == u')' || c == u':' || c == u'!' || c == u'"')
                break;
            ++m_pos;
        }
        const QString out = m_text.mid(start, m_pos - start).trimmed();
        if (out.isEmpty())
            fail();
        return out;
    }

    SelectItem item()
    {
        SelectItem item;
        if (peek() == u'*') {
            ++m_pos;
            item.kind = SelectItem::Kind::Star;
            return item;
        }
        item.name = word();
        // "b:c" selects c under the name b: the first word turns out to be the alias. A double
        // colon is kept apart from it, so that "a::text" is not read as an alias and reaches the
        // refusal at the end of this method.
        if (peek() == u':' && m_text.mid(m_pos, 2) != QLatin1String("::")) {
            ++m_pos;
            item.alias = item.name;
            item.name = word();
        }
        if (peek() == u'!') {
            ++m_pos;
            item.hint = word();
            if (item.hint == QLatin1String("inner"))
                notSupported(QStringLiteral("An inner join (\"!inner\")"));
        }
        if (peek() == u'(') {
            ++m_pos;
            item.kind = SelectItem::Kind::Embed;
            // The depth is counted before the children are read, so a fifth level is refused
            // without descending into it. Siblings do not add up, because the count drops again
            // after each embed.
            if (++m_depth > maxEmbedDepth)
                throw RestError::badQuery(QStringLiteral("failed to parse select parameter (%1)").arg(m_text),
                                          QStringLiteral("Embeds nest at most %1 levels deep").arg(maxEmbedDepth));
            item.children = items(true);
            // A hint makes sense only on an embed, so "a!fk" without parentheses is refused, as is
            // a ":" left over from a cast.
            --m_depth;
        } else if (!item.hint.isEmpty() || peek() == u':') {
            fail();
        }
        return item;
    }

    [[noreturn]] void fail() const
    {
        throw RestError::badQuery(QStringLiteral("failed to parse select parameter (%1)").arg(m_text),
                                  QStringLiteral("unexpected text at position %1").arg(m_pos));
    }

    QString m_text;
    qsizetype m_pos = 0;
    int m_depth = 0;
};

// Parses limit and offset. Text that is not a number, or too large for 64 bits, fails the
// conversion; a negative value or a leading "+" is refused separately.
qint64 count(const QString &name, const QString &text)
{
    bool ok = false;
    const qint64 value = text.toLongLong(&ok);
    if (!ok || value < 0 || text.startsWith(u'+'))
        throw RestError::badQuery(QStringLiteral("\"%1\" must be a whole number of zero or more").arg(name));
    return value;
}

// Parses "due.desc.nullslast,id" into two terms: due descending with nulls last, then id with the
// defaults. Without a nulls word nullsFirst stays unset, which is different from false.
QList<OrderTerm> parseOrder(const QString &text)
{
    QList<OrderTerm> out;
    for (const QString &part : text.split(u',')) {
        const QStringList bits = part.split(u'.');
        OrderTerm term;
        term.column = bits.first();
        if (term.column.contains(u'('))
            notSupported(QStringLiteral("Ordering by an embedded table's column"));
        // A term has a column and at most two words after it. If the two words contradict each
        // other, as in "asc.desc", the later one holds.
        if (term.column.isEmpty() || bits.size() > 3)
            throw RestError::badQuery(QStringLiteral("failed to parse order (%1)").arg(text));
        for (qsizetype i = 1; i < bits.size(); ++i) {
            if (bits[i] == QLatin1String("asc"))
                term.descending = false;
            else if (bits[i] == QLatin1String("desc"))
                term.descending = true;
            else if (bits[i] == QLatin1String("nullsfirst"))
                term.nullsFirst = true;
            else if (bits[i] == QLatin1String("nullslast"))
                term.nullsFirst = false;
            else
                throw RestError::badQuery(QStringLiteral("failed to parse order (%1)").arg(text));
        }
        out.append(term);
    }
    return out;
}

} // namespace

// Repeated keys behave in two ways: filters, groups and columns add up, while a later select,
// order, limit, offset or on_conflict replaces the earlier one.
RestQuery RestQuery::parse(const QList<QPair<QString, QString>> &items)
{
    RestQuery query;
    for (const auto &[key, value] : items) {
        if (key == QLatin1String("select")) {
            // An empty select is skipped, leaving the list empty, which stands for "*".
            if (!value.isEmpty())
                query.select = SelectReader(value).items(false);
        } else if (key == QLatin1String("order")) {
            query.order = parseOrder(value);
        } else if (key == QLatin1String("limit")) {
            query.limit = count(key, value);
        } else if (key == QLatin1String("offset")) {
            query.offset = count(key, value);
        } else if (key == QLatin1String("on_conflict")) {
            query.onConflict = value.split(u',');
        } else if (key == QLatin1String("columns")) {
            for (const QString &column : value.split(u',')) {
                // Names may come quoted, as in "a","b"; the quotes are dropped, and a name that is
                // empty after that is refused.
                const QString name = column.trimmed().remove(u'"');
                if (name.isEmpty())
                    throw RestError::badQuery(QStringLiteral("failed to parse columns parameter (%1)").arg(value));
                query.columns.append(name);
            }
        } else if (key == QLatin1String("or") || key == QLatin1String("and") || key == QLatin1String("not.or")
                   || key == QLatin1String("not.and")) {
            // The keys with "not." contain a dot, so this branch has to come before the one that
            // refuses dotted keys as embed filters.
            const bool negated = key.startsWith(QLatin1String("not."));
            const auto kind = key.endsWith(QLatin1String("or")) ? LogicNode::Kind::Or : LogicNode::Kind::And;
            Reader reader(value);
            LogicNode node = readGroupBody(reader, kind, negated);
            // readGroupBody stops at the matching ")", so text behind it, as in "(a.eq.1)x", has
            // to be caught here.
            if (!reader.atEnd())
                reader.fail(QStringLiteral("text after the group"));
            checkIsValues(node);
            query.filters.append(node);
        } else if (key.isEmpty()) {
            throw RestError::badQuery(QStringLiteral("empty query item"));
        } else if (key.contains(u'.')) {
            // "cards.order", "cards.status", "cards.limit": a filter, order or limit on an embed.
            notSupported(QStringLiteral("Filtering, ordering or limiting inside an embed (\"%1\")").arg(key));
        } else {
            query.filters.append(parseFilter(key, value));
        }
    }
    return query;
}

} // namespace LocalBackend
