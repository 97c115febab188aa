/*
 * Turns QtKeychain's signal-based jobs into awaitable calls. Each public call packs its arguments
 * into a job factory and hands it to one shared runner, which checks that a keychain can be asked
 * at all, starts the job and awaits its report or the timeout. Library errors are reduced to the
 * four statuses on which SecretVault bases its choice between keychain and file.
 */
#include "OlvarCore/AppGroup/SystemKeychain.h"

#include "OlvarCore/AppGroup/KeychainOutcome.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QThread>

#include <qt6keychain/keychain.h>

#include <functional>
#include <memory>

namespace {
using Status = SecretBackend::Status;
using ReadResult = SecretBackend::ReadResult;
using JobFactory = std::function<QKeychain::Job *()>;

// Every keychain backend on Linux speaks D-Bus; with no session bus there is nothing to ask.
bool hasSessionBus()
{
    if (!qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
        return true;
    // Without the variable, the bus may still listen on its usual socket, the file "bus" in the
    // runtime folder.
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    return !runtime.isEmpty() && QFileInfo::exists(runtime + QStringLiteral("/bus"));
}

Status statusOf(QKeychain::Error error)
{
    switch (error) {
    case QKeychain::NoError:
        return Status::Ok;
    case QKeychain::EntryNotFound:
        return Status::NotFound;
    case QKeychain::NoBackendAvailable:
    case QKeychain::NotImplemented:
        return Status::Unavailable;
    case QKeychain::CouldNotDeleteEntry:
    case QKeychain::AccessDeniedByUser:
    case QKeychain::AccessDenied:
    case QKeychain::OtherError:
        return Status::Failed;
    }
    // Reached only by an error value outside the cases above, which counts as a failure.
    return Status::Failed;
}

QCoro::Task<ReadResult> run(JobFactory makeJob, std::chrono::milliseconds timeout)
{
    QCoreApplication *app = QCoreApplication::instance();
    // These checks come before makeJob, so a refused call leaves no job object behind.
    if (!app || !hasSessionBus() || QThread::currentThread() != app->thread()) {
        const ReadResult unavailable;
        co_return unavailable;
    }

    // Shared between this coroutine and the job's callback: after a timeout the coroutine moves
    // on, and a job that finishes later still reports into a live object.
    const auto outcome = std::make_shared<KeychainOutcome>();
    QKeychain::Job *job = makeJob();
    QObject::connect(job, &QKeychain::Job::finished, job, [outcome](QKeychain::Job *finished) {
        ReadResult report{statusOf(finished->error()), {}};
        // The cast gives null for write and delete jobs, so their report carries a status and no
        // data.
        if (auto *reader = qobject_cast<QKeychain::ReadPasswordJob *>(finished); reader && !finished->error())
            report.data = reader->binaryData();
        outcome->finish(std::move(report));
    });
    // The job deletes itself once finished, so its result has to be taken inside the callback and
    // the pointer is not used after start().
    job->setAutoDelete(true);
    job->setInsecureFallback(false);
    job->start();
    // Too slow counts as unavailable; the job cleans up after itself.
    const ReadResult result = co_await KeychainOutcome::awaitReport(outcome, timeout);
    co_return result;
}
} // namespace

SystemKeychain::SystemKeychain(QString service, std::chrono::milliseconds timeout)
    : m_service(std::move(service))
    , m_timeout(timeout)
{ }

QCoro::Task<SecretBackend::ReadResult> SystemKeychain::read(QString key)
{
    const QString service = m_service;
    // The factory captures copies of the service and key, so it does not depend on this object
    // when the runner calls it.
    const JobFactory makeJob = [service, key] {
        auto *job = new QKeychain::ReadPasswordJob(service);
        job->setKey(key);
        return job;
    };
    const ReadResult result = co_await run(makeJob, m_timeout);
    co_return result;
}

QCoro::Task<SecretBackend::Status> SystemKeychain::write(QString key, QByteArray data)
{
    const QString service = m_service;
    const JobFactory makeJob = [service, key, data] {
        auto *job = new QKeychain::WritePasswordJob(service);
        job->setKey(key);
        job->setBinaryData(data);
        return job;
    };
    const ReadResult result = co_await run(makeJob, m_timeout);
    co_return result.status;
}

QCoro::Task<SecretBackend::Status> SystemKeychain::remove(QString key)
{
    const QString service = m_service;
    const JobFactory makeJob = [service, key] {
        auto *job = new QKeychain::DeletePasswordJob(service);
        job->setKey(key);
        return job;
    };
    const ReadResult result = co_await run(makeJob, m_timeout);
    co_return result.status;
}
