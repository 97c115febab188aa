#pragma once

#include <QHash>
#include <QImage>
#include <QObject>
#include <QPixmap>
#include <QPointer>
#include <QSizeF>
#include <QUrl>

#include <functional>
#include <list>
#include <optional>

class QNetworkAccessManager;
class QNetworkReply;

// The program's one loader of pictures that live at web addresses. It keeps decoded thumbnails
// (longer side at most 800) in memory, raw answers in a bounded disk cache, and makes every
// request for an address already being fetched wait for that fetch. Only http and https are
// fetched; answers and decoded pixels are capped. Covers made ready for one size share the
// memory and its limits with the pictures. Main thread only.
class OImageLoader : public QObject
{
    Q_OBJECT

public:
    static OImageLoader &shared();

    // The picture in memory under the address, without touching disk or network.
    std::optional<QPixmap> cached(const QUrl &url) const;
    // Calls `done` on the main thread with the picture, or a null pixmap when there is none. A
    // deleted context drops the call; the fetch itself goes on and fills the cache.
    void image(const QUrl &url, QObject *context, std::function<void(const QPixmap &)> done);

    // Pictures that a stricter reader than this loader made (script figures: decoded by content,
    // fetched without redirects) share the memory and its limits under a name of the reader's own,
    // so that neither is ever shown the other's picture of the same address. Reading one counts as
    // a use.
    std::optional<QPixmap> kept(const QString &name);
    void keep(const QString &name, const QPixmap &pixmap);

    // A cover's place: its size in device-independent pixels, the radius of its corners, and the
    // pixel ratio of the screen it is painted on.
    struct CoverShape
    {
        QSizeF size;
        qreal radius = 0;
        qreal devicePixelRatio = 1;
        bool operator==(const CoverShape &) const = default;
    };
    // The picture at the address scaled to fill the shape and rounded, made on a worker thread so
    // that a card on screen only copies it. Reading one counts as a use.
    std::optional<QPixmap> cachedCover(const QUrl &url, const CoverShape &shape);
    // Calls `done` on the main thread with the cover, or a null pixmap when the picture gives
    // none; requests for one address and shape share one making. A deleted context drops the call.
    void cover(const QUrl &url, const CoverShape &shape, QObject *context, std::function<void(const QPixmap &)> done);

    static bool isFetchable(const QUrl &url);
    // A thumbnail of at most `maxSide` on the longer side, orientation applied; whole only when
    // the format cannot be read scaled; null for data that is not a picture or is too large.
    static QImage decode(const QByteArray &data, int maxSide = thumbnailMaxSide);
    static qint64 costOf(const QPixmap &pixmap);

    static constexpr int thumbnailMaxSide = 800;
    static constexpr int memoryCountLimit = 400;
    static constexpr qint64 memoryCostLimit = 192LL * 1024 * 1024;
    static constexpr qint64 diskCacheLimit = 256LL * 1024 * 1024;
    static constexpr qint64 answerByteLimit = 32LL * 1024 * 1024;
    static constexpr int decodeAllocationLimitMiB = 256;
    static constexpr int timeoutMs = 20000;

    qsizetype memoryCount() const { return qsizetype(m_order.size()); }
    qint64 memoryCost() const { return m_cost; }
    // Forgets the pictures in memory (the disk cache stays).
    void clearMemory();

private:
    OImageLoader();
    void finish(const QString &key, QNetworkReply *reply);
    void deliver(const QString &key, const QPixmap &pixmap);
    void remember(const QString &key, const QPixmap &pixmap);
    std::optional<QPixmap> use(const QString &key);
    void wait(const QString &key, QObject *context, std::function<void(const QPixmap &)> done);
    void makeCover(const QString &key, const QPixmap &picture, const CoverShape &shape);
    void startCoverJobs();

    struct Waiter
    {
        QPointer<QObject> context;
        std::function<void(const QPixmap &)> done;
    };

    struct CoverJob
    {
        QString key;
        QPixmap picture;
        CoverShape shape;
    };

    QNetworkAccessManager *m_network;
    QList<CoverJob> m_coverJobs;
    QHash<QString, QList<Waiter>> m_inFlight;
    // Most recently used at the front.
    std::list<QString> m_order;
    QHash<QString, std::pair<QPixmap, std::list<QString>::iterator>> m_memory;
    qint64 m_cost = 0;
};
