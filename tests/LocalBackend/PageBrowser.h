#pragma once

// A browser's part in the server's own web pages: it keeps their cookies, reads the forms of the
// last page and posts them back as a person would.

#include "tests/LocalBackend/BackendFixture.h"

#include <QNetworkCookie>
#include <QNetworkCookieJar>
#include <QRegularExpression>
#include <QUrlQuery>

class PageBrowser
{
public:
    // A browser of the pages of the server at `server` (the fixture's by default).
    explicit PageBrowser(QString server = BackendFixture::info().url)
        : m_server(std::move(server))
    { }

    BackendFixture::Reply get(const QString &path) { return send("GET", path, {}); }

    // Posts the form of the last page whose target is `path` (and, on the invitation page, whose
    // "action" is `action`), with its hidden fields and the given ones.
    BackendFixture::Reply submit(const QString &path, const QString &action, const QList<QPair<QString, QString>> &fields)
    {
        QUrlQuery body;
        body.addQueryItem(QStringLiteral("form_token"), formToken(path, action));
        if (!action.isEmpty())
            body.addQueryItem(QStringLiteral("action"), action);
        for (const auto &[name, value] : fields)
            body.addQueryItem(name, value);
        return post(path, body.toString(QUrl::FullyEncoded).toUtf8());
    }

    BackendFixture::Reply post(const QString &path, const QByteArray &formBody)
    {
        return send("POST", path, formBody);
    }

    // The form token of a form on the last page; empty when the page has no such form.
    QString formToken(const QString &path, const QString &action = {}) const
    {
        for (const QString &form : QString::fromUtf8(last.body).split(QStringLiteral("<form")).mid(1)) {
            if (!form.contains(QStringLiteral("action=\"%1\"").arg(path)))
                continue;
            if (!action.isEmpty() && !form.contains(QStringLiteral("name=\"action\" value=\"%1\"").arg(action)))
                continue;
            static const QRegularExpression token(QStringLiteral("name=\"form_token\" value=\"([^\"]+)\""));
            return token.match(form).captured(1);
        }
        return {};
    }

    // Signs in on a page showing a sign-in form that posts to `path`.
    BackendFixture::Reply signIn(const QString &path, const QString &action, const QString &email,
                                 const QString &password = QStringLiteral("correct horse"))
    {
        return submit(path, action, {{QStringLiteral("email"), email}, {QStringLiteral("password"), password}});
    }

    // A cookie the browser holds for the server, as a page of another port on the same host could
    // set it; and the value it holds.
    void setCookie(const QByteArray &name, const QByteArray &value)
    {
        QNetworkCookie cookie(name, value);
        cookie.setPath(QStringLiteral("/"));
        m_manager.cookieJar()->setCookiesFromUrl({cookie}, QUrl(m_server));
    }
    QByteArray cookie(const QByteArray &name) const
    {
        for (const QNetworkCookie &cookie : m_manager.cookieJar()->cookiesForUrl(QUrl(m_server + u'/'))) {
            if (cookie.name() == name)
                return cookie.value();
        }
        return {};
    }

    BackendFixture::Reply last;

private:
    BackendFixture::Reply send(const QByteArray &method, QString path, const QByteArray &body)
    {
        // A 303 is followed with a GET, as a browser does after a form.
        for (int hop = 0; hop < 3; ++hop) {
            QNetworkRequest request(QUrl(m_server + path));
            request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
            if (method == "POST")
                request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/x-www-form-urlencoded"));
            QNetworkReply *reply = hop == 0 && method == "POST" ? m_manager.post(request, body) : m_manager.get(request);
            QEventLoop loop;
            QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
            loop.exec();
            last = {};
            last.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
            last.body = reply->readAll();
            last.headers = reply->rawHeaderPairs();
            reply->deleteLater();
            if (last.status != 303)
                break;
            path = QString::fromUtf8(last.header("Location"));
        }
        return last;
    }

    QString m_server;
    QNetworkAccessManager m_manager;
};
