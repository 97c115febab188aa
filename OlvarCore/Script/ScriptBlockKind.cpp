/*
 * Turns a block kind into a JSON object with one key, the name of its case, and back. The value
 * under that key is an object holding the payload: a level-2 heading is {"heading":{"level":2}},
 * and a paragraph has an empty object. Both directions use one table of names, so they cannot
 * drift apart.
 */
#include "OlvarCore/Script/ScriptBlockKind.h"

#include <array>
#include <utility>

namespace {
using Case = ScriptBlockKind::Case;

// These names are the stored format, so changing one makes data already written under it
// unreadable. A new case needs an entry here, or caseName gives an empty key for it.
constexpr std::array caseNames{
    std::pair{Case::Paragraph, "paragraph"},
    std::pair{Case::Heading, "heading"},
    std::pair{Case::BulletedList, "bulletedList"},
    std::pair{Case::NumberedList, "numberedList"},
    std::pair{Case::TodoList, "todoList"},
    std::pair{Case::Toggle, "toggle"},
    std::pair{Case::Quote, "quote"},
    std::pair{Case::Divider, "divider"},
    std::pair{Case::CodeBlock, "codeBlock"},
    std::pair{Case::RawHTML, "rawHTML"},
};

const char *caseName(Case c)
{
    for (const auto &[entry, name] : caseNames) {
        if (entry == c)
            return name;
    }
    return "";
}
} // namespace

ScriptBlockKind ScriptBlockKind::heading(qint64 level)
{
    ScriptBlockKind kind(Case::Heading);
    kind.m_level = level;
    return kind;
}

ScriptBlockKind ScriptBlockKind::rawHTML(QString markup)
{
    ScriptBlockKind kind(Case::RawHTML);
    kind.m_markup = std::move(markup);
    return kind;
}

ScriptBlockKind ScriptBlockKind::fromJson(const Json::ObjectReader &object)
{
    // Keys that name no case are ignored, so a kind written by a newer version with extra
    // members still reads; but exactly one case must be named.
    const std::pair<Case, const char *> *found = nullptr;
    int count = 0;
    for (const auto &entry : caseNames) {
        if (object.contains(entry.second)) {
            found = &entry;
            ++count;
        }
    }
    // No known name gives 0 and "heading" beside "quote" gives 2; both throw. Past this check
    // `found` is not null.
    if (count != 1)
        throw Json::DecodeError(Json::DecodeError::Kind::TypeMismatch, object.path().toString(),
                                QStringLiteral("Invalid number of keys found, expected one."));

    const auto [c, name] = *found;
    const QJsonObject payload = object.required<QJsonObject>(name);
    const Json::Path payloadPath(object.path(), name);
    const Json::ObjectReader reader(payload, payloadPath);
    switch (c) {
    case Case::Heading:
        return heading(reader.required<qint64>("level"));
    case Case::RawHTML:
        return rawHTML(reader.required<QString>("_0"));
    // The other kinds take nothing from the payload, though it must still be an object.
    default:
        return ScriptBlockKind(c);
    }
}

void ScriptBlockKind::toJson(Json::ObjectWriter &object) const
{
    Json::ObjectWriter payload;
    if (m_case == Case::Heading)
        payload.write("level", m_level);
    else if (m_case == Case::RawHTML)
        payload.write("_0", m_markup);
    object.writeRaw(caseName(m_case), payload.take());
}

size_t qHash(const ScriptBlockKind &kind, size_t seed)
{
    // Kinds without a payload keep level 0 and empty markup, so hashing all three values agrees
    // with the defaulted comparison.
    return qHashMulti(seed, int(kind.kindCase()), kind.level(), kind.rawMarkup());
}
