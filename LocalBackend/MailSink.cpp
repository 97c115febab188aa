/*
 * Writes each message as a JSON file of its own into a folder only its owner can open. A failed
 * write is logged and not reported to the caller.
 */
#include "LocalBackend/MailSink.h"

#include "LocalBackend/Secrets.h"

#include <QDateTime>
#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

namespace LocalBackend {

MailSink::MailSink(QString folder)
    : m_folder(std::move(folder))
{
    QDir().mkpath(m_folder);
    // Mailed links carry sign-in secrets.
    QFile::setPermissions(m_folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

void MailSink::send(const QString &to, const QString &subject, const QString &type, const QString &link,
                    const QString &token) const
{
    // Read once, so the file name and created_at agree.
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const QJsonObject message{
        {QStringLiteral("to"), to},       {QStringLiteral("subject"), subject},
        {QStringLiteral("type"), type},   {QStringLiteral("link"), link},
        {QStringLiteral("token"), token}, {QStringLiteral("created_at"), now.toString(Qt::ISODateWithMs)}};
    // Names sort by time, 04:05:06.007 giving "T040506007", and the random tail separates messages
    // of the same millisecond.
    const QString name
        = QStringLiteral("%1-%2-%3.json").arg(now.toString(QStringLiteral("yyyyMMddTHHmmsszzz")), type, randomToken(8));
    QSaveFile file(QDir(m_folder).filePath(name));
    if (!file.open(QIODevice::WriteOnly)) {
        qWarning("mail sink: cannot write a message file");
        return;
    }
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    file.write(QJsonDocument(message).toJson(QJsonDocument::Compact));
    // The rename to the final name happens here, so no reader meets half a message; earlier write
    // errors also surface here.
    if (!file.commit())
        qWarning("mail sink: cannot write a message file");
}

} // namespace LocalBackend
