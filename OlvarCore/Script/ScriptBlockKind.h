#pragma once

#include "OlvarCore/Json/JsonCodec.h"

#include <QString>

// What a script block is. Only headings (their level) and raw HTML (its markup) carry a payload.
class ScriptBlockKind
{
public:
    enum class Case {
        Paragraph,
        Heading,
        BulletedList,
        NumberedList,
        TodoList,
        Toggle,
        Quote,
        Divider,
        CodeBlock,
        RawHTML
    };

    static ScriptBlockKind paragraph() { return ScriptBlockKind(Case::Paragraph); }
    // The model keeps any level; the HTML side limits it to 1...3.
    static ScriptBlockKind heading(qint64 level);
    static ScriptBlockKind bulletedList() { return ScriptBlockKind(Case::BulletedList); }
    static ScriptBlockKind numberedList() { return ScriptBlockKind(Case::NumberedList); }
    static ScriptBlockKind todoList() { return ScriptBlockKind(Case::TodoList); }
    static ScriptBlockKind toggle() { return ScriptBlockKind(Case::Toggle); }
    static ScriptBlockKind quote() { return ScriptBlockKind(Case::Quote); }
    static ScriptBlockKind divider() { return ScriptBlockKind(Case::Divider); }
    static ScriptBlockKind codeBlock() { return ScriptBlockKind(Case::CodeBlock); }
    // Markup the model has no kind for. It is carried as inert text and written back verbatim;
    // nothing in the script document ever interprets or renders it.
    static ScriptBlockKind rawHTML(QString markup);

    Case kindCase() const { return m_case; }
    bool is(Case c) const { return m_case == c; }
    // Meaningful for a heading only.
    qint64 level() const { return m_level; }
    // Meaningful for raw HTML only.
    const QString &rawMarkup() const { return m_markup; }

    static ScriptBlockKind fromJson(const Json::ObjectReader &object);
    void toJson(Json::ObjectWriter &object) const;

    friend bool operator==(const ScriptBlockKind &, const ScriptBlockKind &) = default;

private:
    explicit ScriptBlockKind(Case c)
        : m_case(c)
    { }

    Case m_case;
    qint64 m_level = 0;
    QString m_markup;
};

size_t qHash(const ScriptBlockKind &kind, size_t seed = 0);
