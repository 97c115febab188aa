/*
 * Builds a capture from its parts or from JSON, and writes it back under the same keys. fromJson
 * and toJson are a pair: key names and the choice of required or optional fields must change
 * together, or written captures no longer read back.
 */
#include "OlvarCore/AppGroup/PendingCapture.h"

#include "OlvarCore/Json/OlvarJSON.h"

// The attempts count is not a parameter, so a new capture starts without one.
PendingCapture::PendingCapture(QString id, QString userID, QString title, std::optional<QString> sourceURL,
                               QString note, std::optional<QString> platform, QList<QString> tagIDs,
                               QDateTime createdAt)
    : id(std::move(id))
    , userID(std::move(userID))
    , title(std::move(title))
    , sourceURL(std::move(sourceURL))
    , note(std::move(note))
    , platform(std::move(platform))
    , tagIDs(std::move(tagIDs))
    , createdAt(std::move(createdAt))
{ }

PendingCapture PendingCapture::fromJson(const Json::ObjectReader &r)
{
    PendingCapture c;
    c.id = r.required<QString>("id");
    c.userID = r.required<QString>("userID");
    c.title = r.required<QString>("title");
    c.sourceURL = r.optional<QString>("sourceURL");
    c.note = r.required<QString>("note");
    c.platform = r.optional<QString>("platform");
    c.tagIDs = r.required<QList<QString>>("tagIDs");
    // The date is stored as a number of seconds from a reference date, so reading and writing must
    // use the matching OlvarJSON conversions.
    c.createdAt = OlvarJSON::dateFromSecondsSinceReferenceDate(r.required<double>("createdAt"));
    c.attempts = r.optional<qint64>("attempts");
    return c;
}

void PendingCapture::toJson(Json::ObjectWriter &w) const
{
    w.write("id", id);
    w.write("userID", userID);
    w.write("title", title);
    w.writeIfPresent("sourceURL", sourceURL);
    w.write("note", note);
    w.writeIfPresent("platform", platform);
    w.write("tagIDs", tagIDs);
    w.write("createdAt", OlvarJSON::secondsSinceReferenceDate(createdAt));
    w.writeIfPresent("attempts", attempts);
}
