#pragma once

#include "OlvarCore/AppGroup/SecretBackend.h"

#include <QObject>

#include <chrono>
#include <memory>
#include <optional>

// What a keychain job reported, and the wait for it. Shared by the awaiting call and the job's
// handler, so that a job finishing after the call gave up writes into memory that still exists;
// the call awaits this object, not the job, which deletes itself once it has finished.
class KeychainOutcome : public QObject
{
    Q_OBJECT

public:
    // The job's report; one that comes after the wait ended is let go.
    void finish(SecretBackend::ReadResult result);

    // The report, awaited at most `timeout`; too slow counts as unavailable.
    static QCoro::Task<SecretBackend::ReadResult> awaitReport(std::shared_ptr<KeychainOutcome> outcome,
                                                              std::chrono::milliseconds timeout);

signals:
    // Emitted once: when the report comes, or when the wait runs out.
    void settled();

private:
    void settle();

    bool m_settled = false;
    std::optional<SecretBackend::ReadResult> m_result;
};
