#pragma once

#include "OlvarCore/Json/JsonCodec.h"

#include <QString>

// The signed-in session, handed to the other programs of the group. It holds the tokens, so it is
// kept in the keychain, never in the shared defaults file.
struct SharedAuth
{
    QString supabaseURL;
    QString anonKey;
    QString accessToken;
    QString refreshToken;
    double expiresAt = 0; // seconds since 1970-01-01T00:00:00Z
    QString userID;

    SharedAuth() = default;
    SharedAuth(QString supabaseURL, QString anonKey, QString accessToken, QString refreshToken, double expiresAt,
               QString userID)
        : supabaseURL(std::move(supabaseURL))
        , anonKey(std::move(anonKey))
        , accessToken(std::move(accessToken))
        , refreshToken(std::move(refreshToken))
        , expiresAt(expiresAt)
        , userID(std::move(userID))
    { }

    static SharedAuth fromJson(const Json::ObjectReader &r)
    {
        SharedAuth a;
        a.supabaseURL = r.required<QString>("supabaseURL");
        a.anonKey = r.required<QString>("anonKey");
        a.accessToken = r.required<QString>("accessToken");
        a.refreshToken = r.required<QString>("refreshToken");
        a.expiresAt = r.required<double>("expiresAt");
        a.userID = r.required<QString>("userID");
        return a;
    }
    void toJson(Json::ObjectWriter &w) const
    {
        w.write("supabaseURL", supabaseURL);
        w.write("anonKey", anonKey);
        w.write("accessToken", accessToken);
        w.write("refreshToken", refreshToken);
        w.write("expiresAt", expiresAt);
        w.write("userID", userID);
    }

    friend bool operator==(const SharedAuth &, const SharedAuth &) = default;
};
