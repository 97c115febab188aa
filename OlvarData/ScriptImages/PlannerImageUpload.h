#pragma once

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QPointer>
#include <QString>
#include <QUuid>

#include <exception>
#include <memory>
#include <optional>

class OlvarSupabase;
class QNetworkAccessManager;

// Puts a picture into a card's script: turns the picked bytes into a small upright PNG or JPEG,
// then sends it to the web API as an image of the card. Keeps nothing between calls.
class PlannerImageUpload
{
public:
    struct PreparedImage
    {
        QByteArray data;
        QString filename; // "image.png" or "image.jpg"
        QString mimeType; // "image/png" or "image/jpeg"
        int width = 0;
        int height = 0;
    };

    struct UploadedImage
    {
        QString id;
        QString url;
        qint64 width = 0;
        qint64 height = 0;
        qint64 bytes = 0;

        friend bool operator==(const UploadedImage &, const UploadedImage &) = default;
    };

    class UploadError : public std::exception
    {
    public:
        enum class Kind { InvalidImage, SourceTooLarge, UploadTooLarge, InvalidResponse, Rejected };
        explicit UploadError(Kind kind, QString message = {});
        Kind kind() const { return m_kind; }
        // The sentence shown to the user.
        QString description() const;
        const char *what() const noexcept override { return m_what.constData(); }

    private:
        Kind m_kind;
        QString m_message;
        QByteArray m_what;
    };

    static constexpr qint64 sourceByteLimit = 41'943'040;
    static constexpr qint64 pixelLimit = 60'000'000;
    static constexpr qint64 encodedTarget = 3'800'000;
    static constexpr qint64 uploadCeiling = 4'194'304;
    static constexpr int quality = 82;
    static constexpr int ladder[] = {2560, 2048, 1600, 1280};

    // Without a network manager, the backend client's own.
    explicit PlannerImageUpload(std::shared_ptr<OlvarSupabase> supabase, QNetworkAccessManager *session = nullptr);

    // Synchronous and free of shared state: callers run it away from the main thread.
    static PreparedImage prepare(const QByteArray &source);
    // The same key for a retry of the same image gives the same stored image.
    QCoro::Task<UploadedImage> upload(PreparedImage image, QString cardID, QUuid idempotencyKey) const;

    // The multipart body of one image, byte for byte.
    static QByteArray multipartBody(const QByteArray &boundary, const PreparedImage &image);
    // The checks a stored image's answer must pass.
    static bool isAcceptableAnswer(const UploadedImage &image);

private:
    std::shared_ptr<OlvarSupabase> m_supabase;
    QPointer<QNetworkAccessManager> m_session;
};
