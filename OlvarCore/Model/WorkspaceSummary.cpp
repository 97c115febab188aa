/*
 * Reads and writes workspace summaries and answers what the user may do in each. The role stays
 * raw text, so a role unknown to TeamRole survives a round trip and can still be labelled. Whether
 * the access map is absent or merely empty matters to canEdit, so reading and writing both keep
 * that difference.
 */
#include "OlvarCore/Model/WorkspaceSummary.h"

#include "OlvarCore/Model/TeamRole.h"
#include "OlvarCore/Text/UnicodeText.h"

#include <QJsonObject>
#include <QTextBoundaryFinder>

namespace {
// Works by grapheme, so an accented letter changes case as a whole. Only whitespace starts a new
// word, and it is copied unchanged: "guest  LEAD" becomes "Guest  Lead", but "co-owner" becomes
// "Co-owner".
QString capitalisedWords(const QString &text)
{
    QString result;
    result.reserve(text.size());
    bool atWordStart = true;
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, text);
    qsizetype start = 0;
    for (qsizetype end = graphemes.toNextBoundary(); end != -1; end = graphemes.toNextBoundary()) {
        const QString character = text.mid(start, end - start);
        start = end;
        if (UnicodeText::isWhitespaceOrNewline(UnicodeText::scalarAt(character, 0))) {
            result += character;
            atWordStart = true;
        } else {
            result += atWordStart ? character.toUpper() : UnicodeText::lowercased(character);
            atWordStart = false;
        }
    }
    return result;
}

AppAccessMap decodeAppAccess(const QJsonObject &object, const Json::Path &path)
{
    AppAccessMap map;
    for (auto it = object.begin(); it != object.end(); ++it) {
        const QString key = it.key();
        // The app key is added to the path so that a decoding error can point at the entry that
        // caused it.
        map.insert(key, Json::Codec<QString>::decode(it.value(), Json::Path(path, key)));
    }
    return map;
}
} // namespace

QString WorkspaceSummary::roleLabel() const
{
    if (const std::optional<TeamRole> known = fromRaw<TeamRole>(role))
        return label(*known);
    return capitalisedWords(role);
}

bool WorkspaceSummary::canEdit(const QString &app) const
{
    // An editor may edit every app when there is no map, but with one that grants only "planner"
    // is refused for the others.
    if (appAccess)
        return AppAccessRules::canEdit(app, role, *appAccess);
    return UnicodeText::lowercased(role) != u"viewer";
}

bool WorkspaceSummary::canDelete(const QString &app) const
{
    // An empty map can stand in for a missing one here: a manager finds no "edit" entry in either
    // case and is refused.
    return AppAccessRules::canDelete(app, role, appAccess.value_or(AppAccessMap()));
}

WorkspaceSummary WorkspaceSummary::fromJson(const Json::ObjectReader &r)
{
    WorkspaceSummary s;
    s.id = r.required<QString>("id");
    s.name = r.required<QString>("name");
    s.role = r.required<QString>("role");
    if (const std::optional<QJsonObject> access = r.optional<QJsonObject>("appAccess"))
        s.appAccess = decodeAppAccess(*access, Json::Path(r.path(), "appAccess"));
    return s;
}

void WorkspaceSummary::toJson(Json::ObjectWriter &w) const
{
    w.write("id", id);
    w.write("name", name);
    w.write("role", role);
    if (appAccess) {
        QJsonObject access;
        for (auto it = appAccess->cbegin(); it != appAccess->cend(); ++it)
            access.insert(it.key(), it.value());
        w.writeRaw("appAccess", access);
    }
}
