#include "OlvarCore/Script/ScriptHTMLDeserializer.h"
#include "OlvarCore/Script/ScriptHTMLSerializer.h"

#include "RatioToLimit.h"
#include "RealisticScript.h"

#include <QXmlStreamReader>

#include <benchmark/benchmark.h>

namespace {
// Reading a script into blocks and writing it back, as every save of the editor does, against
// one pass of the XML reader over the same markup that builds nothing; the target is at most four
// such passes. The void tags of the script are closed for that pass so that it reaches the end.
// A long script is read in parts on several threads, as the application reads it; the limit stays
// one pass on one thread, as the plain way reads it, and the writing back is on one thread too.
// So the two are set side by side in processor time with every thread counted ("cpu_ratio"), the
// wall times and their ratio beside it, taking turns in every repetition.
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
    RatioToLimit::measureInterleaved(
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
