// Decoding and encoding a board's worth of card rows, each against the same work done the plain
// way. The records are decoded as the disk cache reads them (in place, from a buffer read with the
// parser's padding) against the same parser's parse of the same text plus a QString made for every
// string in it: the strings the records hold. They are written as the cache writes them against a
// plain writer of the same members into the same bytes. The work and its limit alternate in every
// repetition.
#include "OlvarCore/Json/JsonCodec.h"
#include "OlvarCore/Model/PlannerCard.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QRandomGenerator>
#include <QUuid>

#include <simdjson.h>

#include "RatioToLimit.h"

#include <benchmark/benchmark.h>

namespace {

QString paragraph(QRandomGenerator &random, int words)
{
    static const QStringList vocabulary{
        "camera",  "hook",     "intro",     "cut",    "b-roll", "sponsor", "thumbnail", "story",  "lighting", "audio",
        "creator", "audience", "retention", "script", "scene",  "outro",   "call",      "action", "edit",     "reel",
    };
    QString text;
    for (int i = 0; i < words; ++i) {
        if (i)
            text += u' ';
        text += vocabulary.at(int(random.bounded(vocabulary.size())));
    }
    return text;
}

// A realistic row: a script of a few KB of HTML, reference links, tags and dates.
QJsonObject cardRow(QRandomGenerator &random, int index, const QString &boardId)
{
    QString script;
    const int paragraphs = 6 + int(random.bounded(10));
    for (int p = 0; p < paragraphs; ++p)
        script += QStringLiteral("<p>%1 <strong>%2</strong> &amp; %3</p>")
                      .arg(paragraph(random, 30), paragraph(random, 3), paragraph(random, 20));
    QJsonArray links;
    for (int l = 0; l < 3; ++l)
        links.append(QJsonObject{{"url", QStringLiteral("https://example.com/ref/%1/%2").arg(index).arg(l)},
                                 {"title", paragraph(random, 4)},
                                 {"added_at", "2026-11-02T10:15:30.123456+00:00"}});
    return QJsonObject{
        {"id", QUuid::createUuid().toString(QUuid::WithoutBraces)},
        {"board_id", boardId},
        {"user_id", "5b0c5a1e-3f58-4a5e-9c1e-2a9f3b7d1c01"},
        {"organization_id", QJsonValue::Null},
        {"title", QStringLiteral("Episode %1: %2").arg(index).arg(paragraph(random, 5))},
        {"script", script},
        {"shoot_notes", QStringLiteral("<p>%1</p>").arg(paragraph(random, 40))},
        {"caption", paragraph(random, 25)},
        {"hashtags", "#creator #video #planning"},
        {"script_voice_url", QJsonValue::Null},
        {"shoot_notes_voice_url", QJsonValue::Null},
        {"reference_links", links},
        {"status", index % 3 ? "scripting" : "in_production"},
        {"position", index},
        {"priority", "normal"},
        {"tags", QJsonArray{"vlog", "tutorial", "series"}},
        {"saved_tag_ids", QJsonArray{"2f6b8c1e-0d8a-4f25-8d7b-6b1d4c1a9e11"}},
        {"color", QJsonValue::Null},
        {"platform", "youtube"},
        {"content_type", "video"},
        {"due_date", "2026-12-20"},
        {"published_at", QJsonValue::Null},
        {"archived_at", QJsonValue::Null},
        {"created_at", "2026-11-01T09:00:00.000000+00:00"},
        {"updated_at", "2026-12-01T18:30:12.654321+00:00"},
        {"checklist_total", 5},
        {"checklist_done", 2},
    };
}

// Held as the cache's read leaves it: with the parser's padding to spare past the text.
QByteArray cardRowsJson(int count)
{
    QRandomGenerator random(42);
    QJsonArray rows;
    for (int i = 0; i < count; ++i)
        rows.append(cardRow(random, i, "9d2c2d3e-6f0a-4c55-8a4d-1f3e5b7c9a10"));
    QByteArray text = QJsonDocument(rows).toJson(QJsonDocument::Compact);
    QByteArray padded;
    padded.reserve(text.size() + Json::TextDocument::padding());
    padded.append(text);
    return padded;
}

// The plainest read of the same rows with the same parser: the text parsed in place, kept parser
// and all, as the cache's reader keeps its own, and every string value made a QString once, as the
// records hold them; every number and truth value read. Keys are compared, not kept, on both sides.
class PlainReader
{
public:
    qsizetype read(const QByteArray &bytes)
    {
        m_strings.clear();
        const simdjson::dom::element root = m_parser.parse(bytes.constData(), size_t(bytes.size()), false);
        walk(root);
        benchmark::DoNotOptimize(m_numbers);
        const qsizetype kept = m_strings.size();
        // Let go inside the timed work, as the records are.
        QList<QString>().swap(m_strings);
        return kept;
    }

private:
    void walk(simdjson::dom::element value)
    {
        switch (value.type()) {
        case simdjson::dom::element_type::OBJECT:
            for (const simdjson::dom::key_value_pair member : simdjson::dom::object(value))
                walk(member.value);
            break;
        case simdjson::dom::element_type::ARRAY:
            for (const simdjson::dom::element item : simdjson::dom::array(value))
                walk(item);
            break;
        case simdjson::dom::element_type::STRING: {
            const std::string_view text(value);
            m_strings.append(QString::fromUtf8(text.data(), qsizetype(text.size())));
            break;
        }
        case simdjson::dom::element_type::INT64:
            m_numbers += double(int64_t(value));
            break;
        case simdjson::dom::element_type::UINT64:
            m_numbers += double(uint64_t(value));
            break;
        case simdjson::dom::element_type::DOUBLE:
            m_numbers += double(value);
            break;
        case simdjson::dom::element_type::BOOL:
            m_numbers += bool(value);
            break;
        case simdjson::dom::element_type::NULL_VALUE:
            break;
        }
    }

    simdjson::dom::parser m_parser;
    QList<QString> m_strings;
    double m_numbers = 0;
};

// A JSON string the plain way: UTF-8 from Qt, looked at byte by byte for what needs an escape,
// and copied in runs between escapes.
void plainString(QByteArray &out, const QString &text)
{
    out.append('"');
    const QByteArray utf8 = text.toUtf8();
    const char *bytes = utf8.constData();
    qsizetype run = 0;
    for (qsizetype i = 0; i < utf8.size(); ++i) {
        const auto u = static_cast<unsigned char>(bytes[i]);
        if (u >= 0x20 && u != '"' && u != '\\')
            continue;
        out.append(bytes + run, i - run);
        run = i + 1;
        static const char shortForm[] = "btn fr";
        if (u == '"' || u == '\\') {
            const char escape[] = {'\\', char(u)};
            out.append(escape, 2);
        } else if (u >= 0x8 && u <= 0xD && shortForm[u - 0x8] != ' ') {
            const char escape[] = {'\\', shortForm[u - 0x8]};
            out.append(escape, 2);
        } else {
            static const char hex[] = "0123456789abcdef";
            const char escape[] = {'\\', 'u', '0', '0', hex[u >> 4], hex[u & 15]};
            out.append(escape, 6);
        }
    }
    out.append(bytes + run, utf8.size() - run);
    out.append('"');
}

void plainMember(QByteArray &out, const char *key, const QString &value)
{
    out.append('"').append(key).append("\":");
    plainString(out, value);
    out.append(',');
}

void plainMember(QByteArray &out, const char *key, const std::optional<QString> &value)
{
    if (value)
        plainMember(out, key, *value);
}

void plainMember(QByteArray &out, const char *key, qint64 value)
{
    out.append('"').append(key).append("\":").append(QByteArray::number(value)).append(',');
}

void plainMember(QByteArray &out, const char *key, const QList<QString> &values)
{
    out.append('"').append(key).append("\":[");
    for (qsizetype i = 0; i < values.size(); ++i) {
        if (i)
            out.append(',');
        plainString(out, values.at(i));
    }
    out.append("],");
}

void plainObjectEnd(QByteArray &out)
{
    out.back() = '}';
}

// The same rows as the cache writes them (members in key order, optional members only when
// present), written the plain way into one growing buffer.
QByteArray plainWrite(const QList<PlannerCard> &cards)
{
    QByteArray out;
    out.append('[');
    for (const PlannerCard &card : cards) {
        out.append('{');
        plainMember(out, "archived_at", card.archivedAt);
        plainMember(out, "board_id", card.boardId);
        plainMember(out, "caption", card.caption);
        plainMember(out, "checklist_done", card.checklistDone);
        plainMember(out, "checklist_total", card.checklistTotal);
        plainMember(out, "color", card.color);
        plainMember(out, "content_type", toRaw(card.contentType));
        plainMember(out, "created_at", card.createdAt);
        plainMember(out, "due_date", card.dueDate);
        plainMember(out, "hashtags", card.hashtags);
        plainMember(out, "id", card.id);
        plainMember(out, "organization_id", card.organizationId);
        plainMember(out, "platform", toRaw(card.platform));
        plainMember(out, "position", card.position);
        plainMember(out, "priority", toRaw(card.priority));
        plainMember(out, "published_at", card.publishedAt);
        out.append("\"reference_links\":[");
        for (qsizetype i = 0; i < card.referenceLinks.size(); ++i) {
            const ReferenceLink &link = card.referenceLinks.at(i);
            out.append(i ? ",{" : "{");
            plainMember(out, "added_at", link.addedAt);
            plainMember(out, "title", link.title);
            plainMember(out, "url", link.url);
            plainObjectEnd(out);
        }
        out.append("],");
        plainMember(out, "saved_tag_ids", card.savedTagIds);
        plainMember(out, "script", card.script);
        plainMember(out, "script_voice_url", card.scriptVoiceUrl);
        plainMember(out, "shoot_notes", card.shootNotes);
        plainMember(out, "shoot_notes_voice_url", card.shootNotesVoiceUrl);
        plainMember(out, "status", card.status.rawValue);
        plainMember(out, "tags", card.tags);
        plainMember(out, "title", card.title);
        plainMember(out, "updated_at", card.updatedAt);
        plainMember(out, "user_id", card.userId);
        plainObjectEnd(out);
        out.append(',');
    }
    if (out.size() > 1)
        out.back() = ']';
    else
        out.append(']');
    return out;
}

// Reading the rows into records as the disk cache does (parse included) against the same parse
// and the same strings made the plain way; the target is at most twice that.
void parseAndDecode(benchmark::State &state)
{
    const QByteArray bytes = cardRowsJson(int(state.range(0)));
    PlainReader plain;
    qsizetype strings = 0;
    RatioToLimit::measureInterleaved(
        state,
        [&] {
            QList<PlannerCard> cards = Json::decodeText<QList<PlannerCard>>(bytes);
            benchmark::DoNotOptimize(cards);
        },
        [&] { strings = plain.read(bytes); }, 2.0);
    state.counters["strings"] = double(strings);
    state.counters["mb"] = double(bytes.size()) / 1e6;
}

// The same records through a JSON value tree, as answers from the backend are read: for
// comparison, against the same limit.
void parseAndDecodeThroughJsonValue(benchmark::State &state)
{
    const QByteArray bytes = cardRowsJson(int(state.range(0)));
    PlainReader plain;
    RatioToLimit::measureInterleaved(
        state,
        [&] {
            QList<PlannerCard> cards = Json::decode<QList<PlannerCard>>(bytes);
            benchmark::DoNotOptimize(cards);
        },
        [&] { plain.read(bytes); });
}

// Writing the records as JSON text in one pass, as the disk cache does, against the plain writer
// of the same bytes; the target is at most twice that.
void encode(benchmark::State &state)
{
    const QByteArray bytes = cardRowsJson(int(state.range(0)));
    const QList<PlannerCard> cards = Json::decode<QList<PlannerCard>>(bytes);
    // The two write the same text, or the ratio means nothing.
    if (plainWrite(cards) != Json::encode(cards)) {
        state.SkipWithError("the plain writer's text differs from the cache's");
        return;
    }
    RatioToLimit::measureInterleaved(
        state,
        [&] {
            QByteArray text = Json::encode(cards);
            benchmark::DoNotOptimize(text);
        },
        [&] {
            QByteArray text = plainWrite(cards);
            benchmark::DoNotOptimize(text);
        },
        2.0);
    state.counters["mb"] = double(bytes.size()) / 1e6;
}

// The same text through a JSON value tree, for the callers that need the value: for comparison,
// against the same limit.
void encodeThroughJsonValue(benchmark::State &state)
{
    const QByteArray bytes = cardRowsJson(int(state.range(0)));
    const QList<PlannerCard> cards = Json::decode<QList<PlannerCard>>(bytes);
    RatioToLimit::measureInterleaved(
        state,
        [&] {
            QByteArray text = Json::serialize(Json::encodeValue(cards));
            benchmark::DoNotOptimize(text);
        },
        [&] {
            QByteArray text = plainWrite(cards);
            benchmark::DoNotOptimize(text);
        });
}

} // namespace

// Long enough for several repetitions at 10,000 rows: a single one is the process's first touch of
// that much memory, paid by whichever side runs first.
BENCHMARK(parseAndDecode)->Arg(200)->Arg(2000)->Arg(10000)->MinTime(3)->Unit(benchmark::kMillisecond);
BENCHMARK(parseAndDecodeThroughJsonValue)->Arg(200)->Arg(2000)->Arg(10000)->MinTime(3)->Unit(benchmark::kMillisecond);
BENCHMARK(encode)->Arg(200)->Arg(2000)->Arg(10000)->MinTime(3)->Unit(benchmark::kMillisecond);
BENCHMARK(encodeThroughJsonValue)->Arg(200)->Arg(2000)->Arg(10000)->MinTime(3)->Unit(benchmark::kMillisecond);

OLVAR_BENCHMARK_MAIN();
