#pragma once

// Shared by the local backend suites: where the fixture's server is, plain HTTP against it, and a
// direct database connection for the test-only tables.

#include <QByteArray>
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMessageAuthenticationCode>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QTest>
#include <QUrl>
#include <QUuid>

#include <libpq-fe.h>

#include <optional>

namespace BackendFixture {

struct Info
{
    QString url;
    QString key;
    QString mailDir;
    QString dataDir;
    QByteArray databaseUrl;
    QString mediaUrl; // the https media host
    QString mediaCaFile; // the authority its certificate is signed by
};

inline Info info()
{
    QFile file(qEnvironmentVariable("OLVAR_LOCAL_BACKEND_INFO"));
    if (!file.open(QIODevice::ReadOnly))
        qFatal("no local backend info file; run the suite through CTest");
    const QJsonObject object = QJsonDocument::fromJson(file.readAll()).object();
    return {object.value(QLatin1String("url")).toString(),
            object.value(QLatin1String("publishableKey")).toString(),
            object.value(QLatin1String("mailDir")).toString(),
            object.value(QLatin1String("dataDir")).toString(),
            object.value(QLatin1String("databaseUrl")).toString().toUtf8(),
            object.value(QLatin1String("mediaUrl")).toString(),
            object.value(QLatin1String("mediaCaFile")).toString()};
}

struct Reply
{
    int status = 0;
    QByteArray body;
    QList<QNetworkReply::RawHeaderPair> headers;

    QJsonObject object() const { return QJsonDocument::fromJson(body).object(); }
    QJsonArray array() const { return QJsonDocument::fromJson(body).array(); }
    QByteArray header(const QByteArray &name) const
    {
        for (const auto &[key, value] : headers) {
            if (key.compare(name, Qt::CaseInsensitive) == 0)
                return value;
        }
        return {};
    }
};

// One request, waited for. Paths hold their query already percent-encoded.
inline Reply request(const QByteArray &method, const QString &url, const QByteArray &body = {},
                     const QList<QPair<QByteArray, QByteArray>> &headers = {})
{
    static QNetworkAccessManager manager;
    QNetworkRequest req(QUrl(url, QUrl::StrictMode));
    req.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    if (!body.isEmpty())
        req.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    for (const auto &[name, value] : headers)
        req.setRawHeader(name, value);
    QNetworkReply *reply = manager.sendCustomRequest(req, method, body);
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    loop.exec();
    Reply out;
    out.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    out.body = reply->readAll();
    out.headers = reply->rawHeaderPairs();
    reply->deleteLater();
    return out;
}

// A GET over https from the media host, trusting only its own authority (or, without it, only the
// system's); the status and the body.
inline QPair<int, QByteArray> fetchMedia(const QString &url, bool trustAuthority = true)
{
    QNetworkAccessManager manager;
    QNetworkRequest request{QUrl(url)};
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    if (trustAuthority)
        tls.setCaCertificates(QSslCertificate::fromPath(info().mediaCaFile));
    request.setSslConfiguration(tls);
    QNetworkReply *reply = manager.get(request);
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    loop.exec();
    reply->deleteLater();
    return {reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), reply->readAll()};
}

// A file put in the media host's folder as an upload would be, owner-only as the server keeps
// every file (the suite that checks the backend's files sees the shared folder); its address.
inline QString servedFile(const QByteArray &bytes, const QString &extension)
{
    const QString name = QUuid::createUuid().toString(QUuid::Id128) + u'.' + extension;
    QFile file(QDir(info().dataDir).filePath(QStringLiteral("media/") + name));
    if (!file.open(QIODevice::WriteOnly) || !file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner)
        || file.write(bytes) != bytes.size())
        qFatal("cannot write into the media folder");
    return info().mediaUrl + QStringLiteral("/planner/") + name;
}

// Runs statements on the fixture's database as its owner; fails the test on an error.
inline QList<QStringList> sql(const QByteArray &statement, const QList<QByteArray> &params = {})
{
    PGconn *conn = PQconnectdb(info().databaseUrl.constData());
    QList<QStringList> rows;
    if (PQstatus(conn) != CONNECTION_OK) {
        PQfinish(conn);
        qFatal("cannot reach the fixture's database");
    }
    std::vector<const char *> values;
    for (const auto &param : params)
        values.push_back(param.constData());
    PGresult *result = params.isEmpty()
        ? PQexec(conn, statement.constData())
        : PQexecParams(conn, statement.constData(), int(params.size()), nullptr, values.data(), nullptr, nullptr, 0);
    const auto status = PQresultStatus(result);
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) {
        const QByteArray error = PQresultErrorMessage(result);
        PQclear(result);
        PQfinish(conn);
        qFatal("test SQL failed: %s", error.constData());
    }
    for (int r = 0; r < PQntuples(result); ++r) {
        QStringList row;
        for (int c = 0; c < PQnfields(result); ++c)
            row.append(QString::fromUtf8(PQgetvalue(result, r, c)));
        rows.append(row);
    }
    PQclear(result);
    PQfinish(conn);
    return rows;
}

// A token signed with a given secret, as an issuer holding it would sign it.
inline QByteArray signToken(const QJsonObject &claims, const QByteArray &secret)
{
    constexpr auto encoding = QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals;
    const QByteArray input = QByteArrayLiteral(R"({"alg":"HS256","typ":"JWT"})").toBase64(encoding) + '.'
        + QJsonDocument(claims).toJson(QJsonDocument::Compact).toBase64(encoding);
    return input + '.' + QMessageAuthenticationCode::hash(input, secret, QCryptographicHash::Sha256).toBase64(encoding);
}

// A token signed with the server's own secret, for claims the server would never issue itself.
inline QByteArray signToken(const QJsonObject &claims)
{
    QFile secretFile(info().dataDir + QStringLiteral("/jwt-secret"));
    if (!secretFile.open(QIODevice::ReadOnly))
        qFatal("cannot read the fixture's signing secret");
    return signToken(claims, secretFile.readAll().trimmed());
}

inline QString uniqueEmail(const QString &tag)
{
    static int counter = 0;
    // The process id keeps two runs of one suite side by side apart.
    return QStringLiteral("%1-%2-%3-%4@olvar.test")
        .arg(tag)
        .arg(QDateTime::currentMSecsSinceEpoch())
        .arg(QCoreApplication::applicationPid())
        .arg(++counter);
}

} // namespace BackendFixture

namespace BackendFixture {

inline QList<QPair<QByteArray, QByteArray>> keyHeaders(const QByteArray &token = {})
{
    QList<QPair<QByteArray, QByteArray>> headers{{"apikey", info().key.toUtf8()}};
    if (!token.isEmpty())
        headers.append({"Authorization", "Bearer " + token});
    return headers;
}

struct User
{
    QString id;
    QString email;
    QByteArray accessToken;
    QString refreshToken;
};

// A user with a confirmed address, signed in with a password.
inline User signedInUser(const QString &tag, const QString &password = QStringLiteral("correct horse"))
{
    const Info where = info();
    const QString email = uniqueEmail(tag);
    const QJsonObject credentials{{QStringLiteral("email"), email}, {QStringLiteral("password"), password}};
    const QByteArray body = QJsonDocument(credentials).toJson(QJsonDocument::Compact);
    const Reply signup = request("POST", where.url + QStringLiteral("/auth/v1/signup"), body, keyHeaders());
    if (signup.status != 200)
        qFatal("sign-up failed: %s", signup.body.constData());
    sql("UPDATE auth.users SET email_confirmed_at = now() WHERE email = $1", {email.toUtf8()});
    const Reply session
        = request("POST", where.url + QStringLiteral("/auth/v1/token?grant_type=password"), body, keyHeaders());
    if (session.status != 200)
        qFatal("sign-in failed: %s", session.body.constData());
    const QJsonObject object = session.object();
    return {object.value(QLatin1String("user")).toObject().value(QLatin1String("id")).toString(), email,
            object.value(QLatin1String("access_token")).toString().toUtf8(),
            object.value(QLatin1String("refresh_token")).toString()};
}

inline QString encoded(const QString &value)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(value));
}

// A value written inside in.(…), or=(…) and and=(…).
inline QString quoted(QString value)
{
    value.replace(u'\\', QStringLiteral("\\\\"));
    value.replace(u'"', QStringLiteral("\\\""));
    return u'"' + value + u'"';
}

} // namespace BackendFixture
