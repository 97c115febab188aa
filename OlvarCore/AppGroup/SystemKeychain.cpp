#include "OlvarCore/AppGroup/SystemKeychain.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFileInfo>
#include <QSemaphore>
#include <QThread>
#include <QTimer>

#include <qt6keychain/keychain.h>

#include <atomic>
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
    return Status::Failed;
}

// What a finished job reported. Shared by the waiting caller and the job's handler, so that a job
// finishing after the caller gave up writes into memory that still exists.
struct Outcome
{
    std::atomic_bool finished = false;
    QSemaphore done;
    ReadResult result;
};

// On the main thread. The job deletes itself once it has finished, whether or not anyone still
// waits; `waiter`, when given, is told as soon as it finishes.
void startJob(QKeychain::Job *job, const std::shared_ptr<Outcome> &outcome, QEventLoop *waiter)
{
    QObject::connect(job, &QKeychain::Job::finished, job, [outcome](QKeychain::Job *finished) {
        outcome->result.status = statusOf(finished->error());
        if (auto *reader = qobject_cast<QKeychain::ReadPasswordJob *>(finished); reader && !finished->error())
            outcome->result.data = reader->binaryData();
        outcome->finished = true;
        outcome->done.release();
    });
    if (waiter)
        QObject::connect(job, &QKeychain::Job::finished, waiter, &QEventLoop::quit);
    job->setAutoDelete(true);
    job->setInsecureFallback(false);
    job->start();
}

ReadResult run(const JobFactory &makeJob, std::chrono::milliseconds timeout)
{
    QCoreApplication *app = QCoreApplication::instance();
    if (!app || !hasSessionBus())
        return {};

    auto outcome = std::make_shared<Outcome>();
    if (QThread::currentThread() == app->thread()) {
        QEventLoop loop;
        startJob(makeJob(), outcome, &loop);
        if (!outcome->finished) {
            QTimer::singleShot(timeout, &loop, &QEventLoop::quit);
            loop.exec(QEventLoop::ExcludeUserInputEvents);
        }
    } else {
        // QtKeychain's job queue belongs to the main thread; hand the job over and wait here.
        QMetaObject::invokeMethod(
            app, [makeJob, outcome] { startJob(makeJob(), outcome, nullptr); }, Qt::QueuedConnection);
        outcome->done.tryAcquire(1, int(timeout.count()));
    }
    if (!outcome->finished)
        return {}; // too slow counts as unavailable; the job cleans up after itself
    return outcome->result;
}
} // namespace

SystemKeychain::SystemKeychain(QString service, std::chrono::milliseconds timeout)
    : m_service(std::move(service))
    , m_timeout(timeout)
{ }

SecretBackend::ReadResult SystemKeychain::read(const QString &key)
{
    const QString service = m_service;
    return run(
        [service, key] {
            auto *job = new QKeychain::ReadPasswordJob(service);
            job->setKey(key);
            return job;
        },
        m_timeout);
}

SecretBackend::Status SystemKeychain::write(const QString &key, const QByteArray &data)
{
    const QString service = m_service;
    return run(
               [service, key, data] {
                   auto *job = new QKeychain::WritePasswordJob(service);
                   job->setKey(key);
                   job->setBinaryData(data);
                   return job;
               },
               m_timeout)
        .status;
}

SecretBackend::Status SystemKeychain::remove(const QString &key)
{
    const QString service = m_service;
    return run(
               [service, key] {
                   auto *job = new QKeychain::DeletePasswordJob(service);
                   job->setKey(key);
                   return job;
               },
               m_timeout)
        .status;
}
