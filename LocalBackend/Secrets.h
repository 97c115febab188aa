#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace LocalBackend {

struct Secrets
{
    QByteArray jwtSecret;
    QString publishableKey;
    // What the human-verification check ("siteverify") expects from the auth routes.
    QString captchaSecret;

    // Takes what the settings give; anything missing is read from, or on first start generated into,
    // a file of the data folder that only the owner may read.
    static Secrets loadOrCreate(const QString &dataDir, const std::optional<QByteArray> &jwtSecret,
                                const std::optional<QString> &publishableKey);
};

// Random URL-safe text from the system's secure generator.
QString randomToken(int length);

} // namespace LocalBackend
