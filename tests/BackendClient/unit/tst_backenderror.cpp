/*
 * Checks how BackendError turns failed requests into a kind, status, code and message. Auth
 * answers arrive in several JSON shapes, so a table of bodies runs through one test that expects
 * the same accessors to be filled from whichever keys are present. REST answers and transport
 * failures have their own factory functions and one test apiece. Where a body has no usable text,
 * the message is built from the HTTP status.
 */
#include "Platform/BackendClient/BackendError.h"

#include <QTest>

class TestBackendError : public QObject
{
    Q_OBJECT

private slots:
    void authAnswers_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("message");
        QTest::newRow("code and message") << QByteArray(
            R"({"code":"invalid_credentials","error_code":"invalid_credentials","message":"Invalid login credentials","msg":"Invalid login credentials"})")
                                          << "invalid_credentials"
                                          << "Invalid login credentials";
        // The number 400 in "code" is passed over in favour of the text in "error_code", and "msg"
        // supplies the message.
        QTest::newRow("numeric code, text error_code, msg")
            << QByteArray(R"({"code":400,"error_code":"email_not_confirmed","msg":"Email not confirmed"})")
            << "email_not_confirmed"
            << "Email not confirmed";
        QTest::newRow("oauth form") << QByteArray(
            R"({"error":"invalid_grant","error_description":"Invalid Refresh Token: Already Used"})")
                                    << "invalid_grant"
                                    << "Invalid Refresh Token: Already Used";
        // With no description, the one string serves as both code and message.
        QTest::newRow("error alone") << QByteArray(R"({"error":"unauthorized_client"})") << "unauthorized_client"
                                     << "unauthorized_client";
        // A body that isn't JSON leaves the code empty, and the message falls back to the status.
        QTest::newRow("not JSON") << QByteArray("<html>Bad gateway</html>") << ""
                                  << "The auth request failed with status 502.";
    }

    void authAnswers()
    {
        QFETCH(QByteArray, body);
        // The status is derived from the body: the HTML row starts with '<' and gets 502, the
        // number its expected message quotes.
        const int status = body.startsWith('<') ? 502 : 400;
        const BackendError e = BackendError::fromAuthAnswer(status, body);
        QCOMPARE(e.kind(), BackendError::Kind::Http);
        QCOMPARE(e.httpStatus(), status);
        QTEST(e.code(), "code");
        QTEST(e.message(), "message");
    }

    void restAnswer()
    {
        const BackendError e = BackendError::fromRestAnswer(
            400, R"({"code":"P0001","message":"Stage is in use","details":null,"hint":"Move the cards first"})");
        QCOMPARE(e.httpStatus(), 400);
        QCOMPARE(e.code(), QStringLiteral("P0001"));
        QCOMPARE(e.message(), QStringLiteral("Stage is in use"));
        // A JSON null reads as an empty string, not as the text "null".
        QCOMPARE(e.details(), QString());
        QCOMPARE(e.hint(), QStringLiteral("Move the cards first"));
        // An empty body gives the same kind of fallback as for auth, but without the word "auth".
        QCOMPARE(BackendError::fromRestAnswer(503, "").message(),
                 QStringLiteral("The request failed with status 503."));
    }

    void transportErrorsNameNoQuery()
    {
        const BackendError e = BackendError::transport(QNetworkReply::TimeoutError, QStringLiteral("/auth/v1/token"));
        QCOMPARE(e.kind(), BackendError::Kind::Transport);
        QCOMPARE(e.networkError(), QNetworkReply::TimeoutError);
        // Zero stands for no HTTP answer, since the request timed out.
        QCOMPARE(e.httpStatus(), 0);
        QCOMPARE(QString::fromUtf8(e.what()),
                 QStringLiteral("TimeoutError: The request to /auth/v1/token failed (TimeoutError)."));
    }
};

// No GUI application is created. The .moc include must follow the class, because Q_OBJECT is used
// in a .cpp file.
QTEST_GUILESS_MAIN(TestBackendError)
#include "tst_backenderror.moc"
