#pragma once

#include <QString>

namespace LocalBackend {

// Outgoing mail lands as one JSON file per message in a folder: {to,subject,type,link,token,created_at}.
class MailSink
{
public:
    explicit MailSink(QString folder);
    void send(const QString &to, const QString &subject, const QString &type, const QString &link,
              const QString &token) const;
    const QString &folder() const { return m_folder; }

private:
    QString m_folder;
};

} // namespace LocalBackend
