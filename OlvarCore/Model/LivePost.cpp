/*
 * Reads, writes and hashes live posts and their daily snapshots. A post is read tolerantly, with
 * defaults for nearly everything but its two ids, while a snapshot is read more strictly. On
 * writing, optional members go out only when they hold a value, so an unknown count stays distinct
 * from zero. The hashes keep that distinction through a shared helper.
 */
#include "OlvarCore/Model/LivePost.h"

namespace {

// Two cases end in the fallback: no text could be read, or the text names no value of the enum. A
// "fetch_status" of "queued" thus reads as Pending; the original text is not kept, so toJson
// writes the fallback.
template<TextEnum E>
E enumOr(const Json::ObjectReader &row, const char *key, E fallback)
{
    const std::optional<QString> raw = row.lenient<QString>(key);
    return raw ? fromRaw<E>(*raw).value_or(fallback) : fallback;
}

size_t hashCount(const std::optional<qint64> &count, size_t seed)
{
    // The presence flag keeps an absent count (false, 0) apart from a real zero (true, 0).
    return qHashMulti(seed, count.has_value(), count.value_or(0));
}

} // namespace

LivePost LivePost::fromJson(const Json::ObjectReader &row)
{
    LivePost post;
    post.id = row.required<QString>("id");
    post.cardId = row.required<QString>("card_id");
    post.url = row.valueOr<QString>("url", QString());
    post.platform = enumOr(row, "platform", ContentPlatform::Other);
    post.externalId = row.lenient<QString>("external_id");
    post.position = row.lenient<qint64>("position").value_or(0);
    post.createdAt = row.lenient<QString>("created_at");
    post.title = row.lenient<QString>("title");
    post.views = row.lenient<qint64>("views");
    post.likes = row.lenient<qint64>("likes");
    post.comments = row.lenient<qint64>("comments");
    post.statsFetchedAt = row.lenient<QString>("stats_fetched_at");
    post.fetchStatus = enumOr(row, "fetch_status", LivePostFetchStatus::Pending);
    return post;
}

void LivePost::toJson(Json::ObjectWriter &row) const
{
    row.write("id", id);
    row.write("url", url);
    row.write("platform", platform);
    row.write("position", position);
    row.writeIfPresent("title", title);
    row.writeIfPresent("views", views);
    row.writeIfPresent("likes", likes);
    row.writeIfPresent("comments", comments);
    row.write("card_id", cardId);
    row.writeIfPresent("external_id", externalId);
    row.writeIfPresent("created_at", createdAt);
    row.writeIfPresent("stats_fetched_at", statsFetchedAt);
    row.write("fetch_status", fetchStatus);
}

size_t qHash(const LivePost &post, size_t seed)
{
    // An absent text hashes like an empty one here; such posts may share a hash but remain
    // unequal.
    seed = qHashMulti(seed, post.id, post.cardId, post.url, int(post.platform), post.externalId.value_or(QString()),
                      post.position, post.createdAt.value_or(QString()), post.title.value_or(QString()));
    // Each count's hash seeds the next, so the position of a number matters: 5 views without likes
    // is hashed differently from 5 likes without views.
    seed = hashCount(post.views, seed);
    seed = hashCount(post.likes, seed);
    seed = hashCount(post.comments, seed);
    return qHashMulti(seed, post.statsFetchedAt.value_or(QString()), int(post.fetchStatus));
}

LivePostSnapshot LivePostSnapshot::fromJson(const Json::ObjectReader &row)
{
    LivePostSnapshot snapshot;
    // The post and the day together say what the numbers belong to, so a row lacking either is
    // refused.
    snapshot.livePostId = row.required<QString>("live_post_id");
    snapshot.capturedOn = row.required<QString>("captured_on");
    // Unlike the lenient reads in LivePost, these let a malformed count fail the row rather than
    // pass for an absent one.
    snapshot.views = row.optional<qint64>("views");
    snapshot.likes = row.optional<qint64>("likes");
    snapshot.comments = row.optional<qint64>("comments");
    return snapshot;
}

void LivePostSnapshot::toJson(Json::ObjectWriter &row) const
{
    row.writeIfPresent("views", views);
    row.writeIfPresent("likes", likes);
    row.writeIfPresent("comments", comments);
    row.write("live_post_id", livePostId);
    row.write("captured_on", capturedOn);
}

size_t qHash(const LivePostSnapshot &snapshot, size_t seed)
{
    seed = qHashMulti(seed, snapshot.livePostId, snapshot.capturedOn);
    seed = hashCount(snapshot.views, seed);
    seed = hashCount(snapshot.likes, seed);
    return hashCount(snapshot.comments, seed);
}
