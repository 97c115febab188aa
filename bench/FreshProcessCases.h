#pragma once

// Runs every case of a benchmark program in a process of its own, so that no case profits from
// what an earlier one paid for: fonts and glyphs loaded, threads started, caches filled. The
// program lists its cases (honouring a --benchmark_filter given), then runs itself once per case
// with a filter that matches that case alone and the other arguments as given; the first child's
// output is passed on whole, the later ones' result lines only, so the table reads as one.

#include <QCoreApplication>
#include <QProcess>
#include <QRegularExpression>
#include <QStringList>

#include <cstdio>

namespace FreshProcessCases {

inline constexpr const char *childVariable = "OLVAR_BENCH_FRESH_CHILD";

// True in a child, which then runs its one case as any benchmark program does.
inline bool isChild()
{
    return qEnvironmentVariableIsSet(childVariable);
}

// In the parent: runs every case in a child and answers the exit code.
inline int runEach(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QStringList arguments = app.arguments().mid(1);
    const auto run = [&](const QStringList &childArguments, bool echo, bool resultsOnly) {
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QString::fromLatin1(childVariable), QStringLiteral("1"));
        child.setProcessEnvironment(env);
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        child.start(app.applicationFilePath(), childArguments);
        QByteArray output;
        while (child.waitForReadyRead(-1) || child.state() == QProcess::Running) {
            const QByteArray part = child.readAll();
            output += part;
            if (echo && !resultsOnly) {
                std::fwrite(part.constData(), 1, size_t(part.size()), stdout);
                std::fflush(stdout);
            }
        }
        output += child.readAll();
        if (echo && resultsOnly) {
            for (const QByteArray &line : output.split('\n')) {
                if (line.startsWith("BM_") || line.contains("ERROR OCCURRED"))
                    std::printf("%s\n", line.constData());
            }
            std::fflush(stdout);
        }
        return std::make_pair(child.exitStatus() == QProcess::NormalExit ? child.exitCode() : 1, output);
    };
    const auto [listed, names] = run(arguments + QStringList{QStringLiteral("--benchmark_list_tests=true")}, false, false);
    if (listed != 0)
        return listed;
    arguments.removeIf([](const QString &a) { return a.startsWith(QStringLiteral("--benchmark_filter")); });
    int failed = 0;
    bool first = true;
    for (const QByteArray &name : names.split('\n')) {
        if (name.trimmed().isEmpty())
            continue;
        // The names hold letters, digits, "_", "/" and ":"; any other sign a pattern knows is escaped.
        QString exact = QString::fromUtf8(name.trimmed());
        exact.replace(QRegularExpression(QStringLiteral("([.\\[\\](){}*+?|^$\\\\])")), QStringLiteral("\\\\\\1"));
        const QString filter = QLatin1Char('^') + exact + QLatin1Char('$');
        const auto [code, output] = run(arguments + QStringList{QStringLiteral("--benchmark_filter=") + filter}, true,
                                        !first);
        first = false;
        failed = failed ? failed : code;
    }
    return failed;
}

} // namespace FreshProcessCases
