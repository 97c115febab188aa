#pragma once

#include "OlvarCore/Json/JsonCodec.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QString>

#include <optional>

// A user as the auth interface describes it.
struct BackendUser
{
    QString id;
    QString aud;
    QString role;
    std::optional<QString> email;
    std::optional<QString> emailConfirmedAt;
    std::optional<QString> phone;
    std::optional<QString> confirmationSentAt;
    std::optional<QString> createdAt;
    std::optional<QString> updatedAt;
    QJsonObject appMetadata;
    QJsonObject userMetadata;
    QJsonArray identities;

    static BackendUser fromJson(const Json::ObjectReader &r);
    void toJson(Json::ObjectWriter &w) const;
    friend bool operator==(const BackendUser &, const BackendUser &) = default;
};

// A signed-in session: the tokens and the user they belong to.
struct BackendSession
{
    QString accessToken;
    QString tokenType;
    qint64 expiresIn = 0;
    qint64 expiresAt = 0; // seconds since 1970
    QString refreshToken;
    BackendUser user;

    // `expires_at` may be missing from an answer; it is then counted from `now`.
    static BackendSession fromJson(const Json::ObjectReader &r);
    void toJson(Json::ObjectWriter &w) const;
    friend bool operator==(const BackendSession &, const BackendSession &) = default;

    // True when the access token expires within `marginSeconds` of `nowSeconds`.
    bool expiresWithin(qint64 nowSeconds, qint64 marginSeconds) const
    {
        return expiresAt - nowSeconds <= marginSeconds;
    }
};

// The payload claims of a JWT, without checking its signature (the server checks it); empty when
// the text is not a JWT.
QJsonObject jwtClaims(const QString &token);
