/*
 * Builds filter conditions and writes them as text in two forms: a name and value pair for the top
 * of a query, and one string for use inside an "or" or "and" group. The factory functions fix both
 * forms of a comparison's value when the condition is made, so writing it out later only joins
 * strings. Groups hold their children by value, and groupBody and nestedText call each other to
 * walk the tree. Values are quoted here where the grammar needs it, but percent-encoding is left
 * to the caller.
 */
#include "Platform/BackendClient/QueryCondition.h"

#include "Platform/BackendClient/QueryEncoding.h"

#include <QStringList>

namespace {

QString operatorName(FilterOperator op)
{
    switch (op) {
    case FilterOperator::Eq:
        return QStringLiteral("eq");
    case FilterOperator::Neq:
        return QStringLiteral("neq");
    case FilterOperator::Gt:
        return QStringLiteral("gt");
    case FilterOperator::Gte:
        return QStringLiteral("gte");
    case FilterOperator::Lt:
        return QStringLiteral("lt");
    case FilterOperator::Lte:
        return QStringLiteral("lte");
    case FilterOperator::Like:
        return QStringLiteral("like");
    case FilterOperator::Ilike:
        return QStringLiteral("ilike");
    case FilterOperator::Is:
        return QStringLiteral("is");
    case FilterOperator::In:
        return QStringLiteral("in");
    }
    // Reached only by an operator without a case above. The filter would then have an empty
    // operator name, such as ".5", so a new enumerator needs its own case.
    return {};
}

} // namespace

// Keeps the value in both forms. For Eq and the text a,b the top-level form stays a,b while the
// nested form becomes "a,b" in double quotes.
QueryCondition QueryCondition::compare(QString column, FilterOperator op, FilterValue value)
{
    QueryCondition c;
    c.m_column = std::move(column);
    c.m_op = op;
    // The text counts as one list item, whatever it holds: a,b gives ("a,b") and not a list of
    // two. Several items have to go through in().
    if (op == FilterOperator::In) {
        c.m_value = c.m_nestedValue = QStringLiteral("(") + QueryEncoding::listItem(value.text()) + QStringLiteral(")");
    } else {
        // At the top the whole text after "op." is the value; inside a group it would be cut
        // at the next comma or parenthesis, so there it is quoted when needed.
        c.m_value = value.text();
        // A dot is enough to need quotes, so 1.5 is written bare at the top and as "1.5" inside a
        // group.
        c.m_nestedValue = QueryEncoding::listItem(value.text());
    }
    return c;
}

QueryCondition QueryCondition::eq(QString column, FilterValue value)
{
    return compare(std::move(column), FilterOperator::Eq, std::move(value));
}
QueryCondition QueryCondition::neq(QString column, FilterValue value)
{
    return compare(std::move(column), FilterOperator::Neq, std::move(value));
}
QueryCondition QueryCondition::gt(QString column, FilterValue value)
{
    return compare(std::move(column), FilterOperator::Gt, std::move(value));
}
QueryCondition QueryCondition::gte(QString column, FilterValue value)
{
    return compare(std::move(column), FilterOperator::Gte, std::move(value));
}
QueryCondition QueryCondition::lt(QString column, FilterValue value)
{
    return compare(std::move(column), FilterOperator::Lt, std::move(value));
}
QueryCondition QueryCondition::lte(QString column, FilterValue value)
{
    return compare(std::move(column), FilterOperator::Lte, std::move(value));
}
QueryCondition QueryCondition::like(QString column, FilterValue pattern)
{
    return compare(std::move(column), FilterOperator::Like, std::move(pattern));
}
QueryCondition QueryCondition::ilike(QString column, FilterValue pattern)
{
    return compare(std::move(column), FilterOperator::Ilike, std::move(pattern));
}

// The value comes from three fixed words, none of which needs quoting, so both forms are the same.
QueryCondition QueryCondition::is(QString column, IsValue value)
{
    QueryCondition c;
    c.m_column = std::move(column);
    c.m_op = FilterOperator::Is;
    switch (value) {
    case IsValue::Null:
        c.m_value = QStringLiteral("null");
        break;
    case IsValue::True:
        c.m_value = QStringLiteral("true");
        break;
    case IsValue::False:
        c.m_value = QStringLiteral("false");
        break;
    }
    c.m_nestedValue = c.m_value;
    return c;
}

// Quotes each item before the joining commas are added, so 1 and a,b give (1,"a,b"). Duplicates
// are kept, and an empty list gives "()".
QueryCondition QueryCondition::in(QString column, const QList<FilterValue> &values)
{
    QStringList items;
    items.reserve(values.size());
    for (const FilterValue &v : values)
        items.append(QueryEncoding::listItem(v.text()));
    QueryCondition c;
    c.m_column = std::move(column);
    c.m_op = FilterOperator::In;
    c.m_value = c.m_nestedValue = QStringLiteral("(") + items.join(QLatin1Char(',')) + QStringLiteral(")");
    return c;
}

// The children stay as conditions and are written only when the text is asked for. An empty list
// is accepted and gives the body "()".
QueryCondition QueryCondition::anyOf(QList<QueryCondition> conditions)
{
    QueryCondition c;
    c.m_kind = Kind::AnyOf;
    c.m_children = std::move(conditions);
    return c;
}

QueryCondition QueryCondition::allOf(QList<QueryCondition> conditions)
{
    QueryCondition c;
    c.m_kind = Kind::AllOf;
    c.m_children = std::move(conditions);
    return c;
}

// Flips the flag on a copy, so negating twice gives the first condition back. For a group the
// negation covers the group as a whole and leaves the children as they are.
QueryCondition QueryCondition::negated() const
{
    QueryCondition c = *this;
    c.m_negated = !m_negated;
    return c;
}

// Gives text such as "eq.5". The negation is left out, because queryItem puts it in front.
QString QueryCondition::operatorAndValue() const
{
    return operatorName(m_op) + QLatin1Char('.') + m_value;
}

// Takes the nested form of each child, with its quoted values, because the commas and parentheses
// here separate conditions: (a.eq.1,b.gt.2).
QString QueryCondition::groupBody() const
{
    QStringList parts;
    parts.reserve(m_children.size());
    for (const QueryCondition &child : m_children)
        parts.append(child.nestedText());
    return QStringLiteral("(") + parts.join(QLatin1Char(',')) + QStringLiteral(")");
}

// The place of "not." depends on the kind. A comparison carries it in the value, ("id",
// "not.eq.5"), and a group in the name, ("not.or", "(...)").
std::pair<QString, QString> QueryCondition::queryItem() const
{
    const QString notPrefix = m_negated ? QStringLiteral("not.") : QString();
    switch (m_kind) {
    case Kind::Comparison:
        return {m_column, notPrefix + operatorAndValue()};
    case Kind::AnyOf:
        return {notPrefix + QStringLiteral("or"), groupBody()};
    case Kind::AllOf:
        return {notPrefix + QStringLiteral("and"), groupBody()};
    }
    return {};
}

// Here a comparison has "not." between column and operator, id.not.eq.5, while a group has it in
// front, not.or(...). The recursion through groupBody ends at comparisons, and children held by
// value cannot form a cycle.
QString QueryCondition::nestedText() const
{
    const QString notPrefix = m_negated ? QStringLiteral("not.") : QString();
    switch (m_kind) {
    case Kind::Comparison:
        return m_column + QLatin1Char('.') + notPrefix + operatorName(m_op) + QLatin1Char('.') + m_nestedValue;
    case Kind::AnyOf:
        return notPrefix + QStringLiteral("or") + groupBody();
    case Kind::AllOf:
        return notPrefix + QStringLiteral("and") + groupBody();
    }
    return {};
}
