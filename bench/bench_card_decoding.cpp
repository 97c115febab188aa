// Decoding and encoding a board's worth of card rows, measured against the JSON parse alone, so
// the cost of turning parsed JSON into records can be read as a ratio of the parse. The records
// are decoded as the disk cache reads them (in place, from a buffer read with the parser's
// padding) and written as it writes them; the work and the parse alternate in every repetition.
#include "OlvarCore/Json/JsonCodec.h"
#include "OlvarCore/Model/PlannerCard.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QRandomGenerator>
#include <QUuid>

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

// The limit of every figure here: parsing the rows' JSON text, building nothing else.
void parseOnly(const QByteArray &bytes)
{
    QJsonDocument document = QJsonDocument::fromJson(bytes);
    benchmark::DoNotOptimize(document);
}

// Reading the rows into records as the disk cache does (parse included) against the parse alone;
// the target is at most two parses.
void parseAndDecode(benchmark::State &state)
{
    const QByteArray bytes = cardRowsJson(int(state.range(0)));
    RatioToLimit::measureInterleaved(
        state,
        [&] {
            QList<PlannerCard> cards = Json::decodeText<QList<PlannerCard>>(bytes);
            benchmark::DoNotOptimize(cards);
        },
        [&] { parseOnly(bytes); }, 2.0);
    state.SetBytesProcessed(qint64(state.iterations()) * bytes.size());
}

// The same records through a JSON value tree, as answers from the backend are read: for comparison.
void parseAndDecodeThroughJsonValue(benchmark::State &state)
{
    const QByteArray bytes = cardRowsJson(int(state.range(0)));
    RatioToLimit::measureInterleaved(
        state,
        [&] {
            QList<PlannerCard> cards = Json::decode<QList<PlannerCard>>(bytes);
            benchmark::DoNotOptimize(cards);
        },
        [&] { parseOnly(bytes); });
}

// Writing the records as JSON text in one pass, as the disk cache does; the target is at most
// two parses of that text.
void encode(benchmark::State &state)
{
    const QByteArray bytes = cardRowsJson(int(state.range(0)));
    const QList<PlannerCard> cards = Json::decode<QList<PlannerCard>>(bytes);
    RatioToLimit::measureInterleaved(
        state,
        [&] {
            QByteArray text = Json::encode(cards);
            benchmark::DoNotOptimize(text);
        },
        [&] { parseOnly(bytes); }, 2.0);
}

// The same text through a JSON value tree, for the callers that need the value: for comparison.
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
        [&] { parseOnly(bytes); });
}

} // namespace

// Long enough for several repetitions at 10,000 rows: a single one is the process's first touch of
// that much memory, paid by whichever side runs first.
BENCHMARK(parseAndDecode)->Arg(100)->Arg(1000)->Arg(10000)->MinTime(3)->Unit(benchmark::kMillisecond);
BENCHMARK(parseAndDecodeThroughJsonValue)->Arg(100)->Arg(1000)->Arg(10000)->MinTime(3)->Unit(benchmark::kMillisecond);
BENCHMARK(encode)->Arg(100)->Arg(1000)->Arg(10000)->MinTime(3)->Unit(benchmark::kMillisecond);
BENCHMARK(encodeThroughJsonValue)->Arg(100)->Arg(1000)->Arg(10000)->MinTime(3)->Unit(benchmark::kMillisecond);

OLVAR_BENCHMARK_MAIN();
