#include "OlvarCore/Script/ScriptHTMLDeserializer.h"
#include "OlvarCore/Script/ScriptHTMLSerializer.h"

#include "RatioToLimit.h"

#include <QXmlStreamReader>

#include <benchmark/benchmark.h>

#include <array>

namespace {
// A script as the editor stores it: paragraphs with marks and links, headings, bulleted,
// numbered and to-do lists, quotes, now and then a divider. Deterministic, about 20,000 words.
QString realisticScript(int wordTarget)
{
    static constexpr std::array<const char *, 24> words{
        "hook",     "camera", "today", "we",   "talk", "about", "the",   "planner", "and",    "why", "it",   "matters",
        "creators", "often",  "skip",  "this", "step", "so",    "let's", "look",    "closer", "at",  "each", "scene",
    };
    QString html;
    int word = 0;
    int paragraph = 0;
    auto nextWord = [&] { return QString::fromLatin1(words[size_t(word++ % int(words.size()))]); };
    auto sentence = [&](int length) {
        QString text;
        for (int i = 0; i < length; ++i) {
            const QString w = nextWord();
            if (i)
                text += QLatin1Char(' ');
            switch ((word * 7) % 31) {
            case 0:
                text += "<strong>" + w + "</strong>";
                break;
            case 3:
                text += "<em>" + w + "</em>";
                break;
            case 5:
                text += "<a href=\"https://example.com/ref?a=1&amp;b=" + QString::number(word) + "\">" + w + "</a>";
                break;
            case 9:
                text += "<mark><u>" + w + "</u></mark>";
                break;
            case 11:
                text += w + " &amp; &lt;co&gt;";
                break;
            default:
                text += w;
            }
        }
        return text;
    };
    while (word < wordTarget) {
        switch (paragraph++ % 12) {
        case 0:
            html += "<h2>" + sentence(5) + "</h2>";
            break;
        case 4:
            html += "<ul>";
            for (int i = 0; i < 4; ++i)
                html += "<li>" + sentence(8) + "</li>";
            html += "</ul>";
            break;
        case 7:
            html += "<ol>";
            for (int i = 0; i < 3; ++i)
                html += "<li>" + sentence(10) + "</li>";
            html += "</ol>";
            break;
        case 9:
            html += "<ul>";
            for (int i = 0; i < 3; ++i)
                html
                    += QStringLiteral("<li data-checked=\"%1\">").arg(i % 2 ? "true" : "false") + sentence(6) + "</li>";
            html += "</ul>";
            break;
        case 10:
            html += "<blockquote>" + sentence(20) + "</blockquote><hr>";
            break;
        default:
            html += "<p>" + sentence(60) + "</p>";
        }
    }
    return html;
}

// Reading a script into blocks and writing it back, as every save of the editor does, against
// one pass of the XML reader over the same markup that builds nothing; the target is at most four
// such passes. The void tags of the script are closed for that pass so that it reaches the end.
void readAndWrite(benchmark::State &state)
{
    const QString html = realisticScript(int(state.range(0)));
    QString wellFormed = "<root>" + html + "</root>";
    wellFormed.replace("<hr>", "<hr/>");
    const QByteArray bytes = wellFormed.toUtf8();
    const auto bareXmlPass = [&] {
        QXmlStreamReader reader(bytes);
        reader.setNamespaceProcessing(false);
        qint64 tokens = 0;
        while (!reader.atEnd()) {
            reader.readNext();
            ++tokens;
        }
        if (reader.hasError())
            state.SkipWithError("markup is not well-formed");
        benchmark::DoNotOptimize(tokens);
    };
    RatioToLimit::measure(
        state,
        [&] {
            const QList<ScriptBlock> blocks = ScriptHTMLDeserializer::blocks(html);
            QString written = ScriptHTMLSerializer::html(blocks);
            benchmark::DoNotOptimize(written);
        },
        bareXmlPass, 4.0);
    state.SetBytesProcessed(state.iterations() * html.size() * 2);
}
} // namespace

BENCHMARK(readAndWrite)->Arg(2000)->Arg(20000)->Arg(60000)->Unit(benchmark::kMillisecond);

OLVAR_BENCHMARK_MAIN();
