#pragma once

#include <QList>
#include <QString>

#include <memory>
#include <utility>

// A value compared in a filter. Numbers and booleans are written locale-free.
class FilterValue
{
public:
    FilterValue(QString text)
        : m_text(std::move(text))
    { }
    FilterValue(const char *text)
        : m_text(QString::fromUtf8(text))
    { }
    FilterValue(int number)
        : m_text(QString::number(number))
    { }
    FilterValue(qint64 number)
        : m_text(QString::number(number))
    { }
    FilterValue(bool value)
        : m_text(value ? QStringLiteral("true") : QStringLiteral("false"))
    { }

    const QString &text() const { return m_text; }

private:
    QString m_text;
};

enum class FilterOperator { Eq, Neq, Gt, Gte, Lt, Lte, Like, Ilike, Is, In };

// The three values "is" compares with.
enum class IsValue { Null, True, False };

// One filter of a query: a comparison of a column, or a group of conditions of which any ("or")
// or all ("and") must hold. Groups nest. Caller values are quoted inside lists and groups, so a
// comma, a parenthesis or a quote in a value stays part of that value.
class QueryCondition
{
public:
    static QueryCondition compare(QString column, FilterOperator op, FilterValue value);
    static QueryCondition eq(QString column, FilterValue value);
    static QueryCondition neq(QString column, FilterValue value);
    static QueryCondition gt(QString column, FilterValue value);
    static QueryCondition gte(QString column, FilterValue value);
    static QueryCondition lt(QString column, FilterValue value);
    static QueryCondition lte(QString column, FilterValue value);
    // "*" in the pattern stands for any run of characters.
    static QueryCondition like(QString column, FilterValue pattern);
    static QueryCondition ilike(QString column, FilterValue pattern);
    static QueryCondition is(QString column, IsValue value);
    static QueryCondition in(QString column, const QList<FilterValue> &values);
    static QueryCondition anyOf(QList<QueryCondition> conditions);
    static QueryCondition allOf(QList<QueryCondition> conditions);

    // The same condition with "not." in front.
    QueryCondition negated() const;

    // The query item this condition is at the top of a query: ("col", "eq.v"), ("or", "(...)").
    // Neither part is percent-encoded yet.
    std::pair<QString, QString> queryItem() const;
    // The form inside a group: "col.eq.v", "or(...)".
    QString nestedText() const;

private:
    enum class Kind { Comparison, AnyOf, AllOf };

    QString operatorAndValue() const;
    QString groupBody() const;

    Kind m_kind = Kind::Comparison;
    bool m_negated = false;
    QString m_column;
    FilterOperator m_op = FilterOperator::Eq;
    QString m_value; // top-level form of the value
    QString m_nestedValue; // form of the value inside a group
    QList<QueryCondition> m_children;
};
