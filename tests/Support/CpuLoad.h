#pragma once

#include <QProcess>
#include <QThread>

#include <memory>
#include <vector>

// A busy machine beside a test, as `stress --cpu N` makes one: one shell spinning on each processor
// this process may use, for as long as the object lives. Only the shells this started are ended.
class CpuLoad
{
public:
    explicit CpuLoad(int workers = QThread::idealThreadCount())
    {
        for (int i = 0; i < workers; ++i) {
            auto spinner = std::make_unique<QProcess>();
            spinner->start(QStringLiteral("sh"), {QStringLiteral("-c"), QStringLiteral("while :; do :; done")});
            if (spinner->waitForStarted())
                m_spinners.push_back(std::move(spinner));
        }
    }
    CpuLoad(const CpuLoad &) = delete;
    CpuLoad &operator=(const CpuLoad &) = delete;
    ~CpuLoad()
    {
        for (const auto &spinner : m_spinners) {
            spinner->kill();
            spinner->waitForFinished(5000);
        }
    }

    int workers() const { return int(m_spinners.size()); }

private:
    std::vector<std::unique_ptr<QProcess>> m_spinners;
};
