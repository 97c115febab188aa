/*
 * Fetches, decodes and shapes pictures, with one memory map for thumbnails, covers and kept
 * pictures. A request looks in m_memory, then joins an entry of m_inFlight or starts a fetch;
 * finish() checks the answer, a worker decodes it, and deliver() stores the result and answers the
 * waiters. A cover first asks image() for its picture, then passes through makeCover() and a
 * worker to the same deliver(). The maps and the order list are touched on the loader's own
 * thread, while workers get only data captured for them.
 */
#include "OlvarUI/Images/ImageLoader.h"

#include "OlvarCore/AppGroup/PrivateFile.h"
#include "OlvarUI/Images/CoverPicture.h"

#include <QBuffer>
#include <QDir>
#include <QFuture>
#include <QImageReader>
#include <QNetworkAccessManager>
#include <QNetworkDiskCache>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QStandardPaths>
#include <QtConcurrent>

namespace {

// Covers live in the memory beside the pictures under names no address and no other reader's
// name can take.
const QString coverPrefix = QStringLiteral("cover|");

// A 120 by 80 shape with radius 8 at ratio 2 gives "cover|120.00x80.00|8.00|2.00|" and then the
// address. Shapes that print alike to two decimals share an entry. The address is appended after
// arg() has run, so a percent sign in it is not read as a place marker.
QString coverKey(const QUrl &url, const OImageLoader::CoverShape &shape)
{
    return coverPrefix
        + QStringLiteral("%1x%2|%3|%4|")
              .arg(shape.size.width(), 0, 'f', 2)
              .arg(shape.size.height(), 0, 'f', 2)
              .arg(shape.radius, 0, 'f', 2)
              .arg(shape.devicePixelRatio, 0, 'f', 2)
        + url.toString();
}

} // namespace

OImageLoader &OImageLoader::shared()
{
    static OImageLoader *loader = new OImageLoader; // lives until the program ends
    return *loader;
}

OImageLoader::OImageLoader()
    : m_network(new QNetworkAccessManager(this))
{
    auto *disk = new QNetworkDiskCache(m_network);
    // Pictures of the user's cards and ideas: for the user's eyes only.
    const QString folder
        = QDir(QStandardPaths::writableLocation(QStandardPaths::CacheLocation)).filePath(QStringLiteral("olvar-covers"));
    PrivateFile::prepareFolder(folder);
    disk->setCacheDirectory(folder);
    disk->setMaximumCacheSize(diskCacheLimit);
    m_network->setCache(disk);
    // Redirects are followed from http to https but not from https down to http.
    m_network->setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
    m_network->setTransferTimeout(timeoutMs);
}

bool OImageLoader::isFetchable(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    return url.isValid() && !url.host().isEmpty() && (scheme == u"http" || scheme == u"https");
}

qint64 OImageLoader::costOf(const QPixmap &pixmap)
{
    // The cast makes the product 64-bit. At 4 bytes a pixel an 800 by 800 thumbnail costs
    // 2,560,000, so 78 of them fit the cost limit, well before the count limit of 400.
    return qint64(pixmap.width()) * pixmap.height() * 4;
}

std::optional<QPixmap> OImageLoader::cached(const QUrl &url) const
{
    const auto it = m_memory.constFind(url.toString());
    if (it == m_memory.constEnd())
        return std::nullopt;
    return it->first;
}

std::optional<QPixmap> OImageLoader::use(const QString &key)
{
    const auto it = m_memory.constFind(key);
    if (it == m_memory.constEnd())
        return std::nullopt;
    // Splicing moves the list node without invalidating iterators, so the one stored in m_memory
    // still points at this key.
    m_order.splice(m_order.begin(), m_order, it->second);
    return it->first;
}

std::optional<QPixmap> OImageLoader::kept(const QString &name)
{
    return use(name);
}

void OImageLoader::keep(const QString &name, const QPixmap &pixmap)
{
    // An address fetched here, or a cover made here, is its own name: a kept picture must never
    // stand in for it.
    if (pixmap.isNull() || name.startsWith(u"http", Qt::CaseInsensitive) || name.startsWith(coverPrefix))
        return;
    remember(name, pixmap);
}

std::optional<QPixmap> OImageLoader::cachedCover(const QUrl &url, const CoverShape &shape)
{
    return use(coverKey(url, shape));
}

void OImageLoader::cover(const QUrl &url, const CoverShape &shape, QObject *context,
                         std::function<void(const QPixmap &)> done)
{
    const QString key = coverKey(url, shape);
    if (const auto hit = use(key)) {
        done(*hit);
        return;
    }
    if (!isFetchable(url) || (shape.size * shape.devicePixelRatio).toSize().isEmpty()) {
        done(QPixmap());
        return;
    }
    // Read before wait(), which adds the key and would make each request look like one already
    // under way.
    const bool making = m_inFlight.contains(key);
    wait(key, context, std::move(done));
    if (making)
        return;
    // The loader itself waits for the picture: a card that goes away must not stop the making of
    // a cover that other cards of the same picture may wait for.
    image(url, this, [this, key, shape](const QPixmap &picture) { makeCover(key, picture, shape); });
}

void OImageLoader::makeCover(const QString &key, const QPixmap &picture, const CoverShape &shape)
{
    if (picture.isNull()) {
        // A failure goes through deliver() too: an entry left in m_inFlight would make later
        // requests wait for a making that never ends.
        deliver(key, QPixmap());
        return;
    }
    // The covers asked for while a screen paints go to the workers once it has painted: handing
    // each to a worker on the spot would wake a thread per card in the middle of the frame.
    m_coverJobs.append({key, picture, shape});
    // Only the first job posts the call; jobs added before it runs join the same batch.
    if (m_coverJobs.size() == 1)
        QMetaObject::invokeMethod(this, &OImageLoader::startCoverJobs, Qt::QueuedConnection);
}

void OImageLoader::startCoverJobs()
{
    // Emptying the list first lets the next makeCover() see a size of 1 and post a new start.
    const QList<CoverJob> jobs = std::exchange(m_coverJobs, {});
    for (const CoverJob &job : jobs) {
        const qreal ratio = job.shape.devicePixelRatio;
        // QPixmap belongs to the GUI thread, so the conversion to QImage happens in the capture,
        // before the worker runs.
        QtConcurrent::run([source = job.picture.toImage(), shape = job.shape] {
            return CoverPicture::render(source, shape.size * shape.devicePixelRatio,
                                        shape.radius * shape.devicePixelRatio);
        }).then(this, [this, key = job.key, ratio](QImage made) {
            if (made.isNull()) {
                deliver(key, QPixmap());
                return;
            }
            // At ratio 2 a 120 by 80 shape is rendered as 240 by 160 pixels; the ratio makes it
            // draw as 120 by 80 again.
            made.setDevicePixelRatio(ratio);
            deliver(key, QPixmap::fromImage(std::move(made)));
        });
    }
}

void OImageLoader::wait(const QString &key, QObject *context, std::function<void(const QPixmap &)> done)
{
    m_inFlight[key].append({context, std::move(done)});
}

QImage OImageLoader::decode(const QByteArray &data, int maxSide)
{
    QBuffer buffer;
    buffer.setData(data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAllocationLimit(decodeAllocationLimitMiB);
    reader.setAutoTransform(true);
    QSize size = reader.size();
    if (size.isValid()) {
        // The reader reports the stored size, before rotation. A stored 4000 by 3000 picture with
        // a quarter turn is measured as 3000 by 4000 and scaled to 600 by 800, then turned back to
        // 800 by 600, because the reader scales before it rotates.
        if (reader.transformation() & QImageIOHandler::TransformationRotate90)
            size.transpose();
        if (std::max(size.width(), size.height()) > maxSide) {
            QSize scaled = size.scaled(maxSide, maxSide, Qt::KeepAspectRatio);
            if (reader.transformation() & QImageIOHandler::TransformationRotate90)
                scaled.transpose();
            // A 10000 by 1 strip scales to 800 by 0, so each side is raised to at least 1.
            reader.setScaledSize(scaled.expandedTo(QSize(1, 1)));
        }
    }
    QImage image = reader.read();
    if (image.isNull())
        return {};
    // Catches pictures whose size the reader could not tell beforehand.
    if (std::max(image.width(), image.height()) > maxSide)
        image = image.scaled(maxSide, maxSide, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    return image;
}

void OImageLoader::image(const QUrl &url, QObject *context, std::function<void(const QPixmap &)> done)
{
    const QString key = url.toString();
    if (const auto hit = cached(url)) {
        // cached() leaves the order alone, so storing the picture again is what counts as a use.
        // The hit is a copy and outlives the entry that remember() replaces.
        remember(key, *hit);
        done(*hit);
        return;
    }
    if (!isFetchable(url)) {
        done(QPixmap());
        return;
    }
    const bool fetching = m_inFlight.contains(key);
    wait(key, context, std::move(done));
    if (fetching)
        return;

    QNetworkRequest request(url);
    // An answer in the disk cache is taken even if stale; the network is used only without one.
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::PreferCache);
    QNetworkReply *reply = m_network->get(request);
    // An answer larger than the cap is dropped before it is read whole.
    connect(reply, &QNetworkReply::downloadProgress, reply, [reply](qint64 received, qint64 total) {
        // The total is -1 when the server does not state it, and then the received count alone
        // stops the download. Aborting ends in finish() with an error, so the waiters get a null
        // pixmap.
        if (received > answerByteLimit || total > answerByteLimit)
            reply->abort();
    });
    connect(reply, &QNetworkReply::finished, this, [this, key, reply] { finish(key, reply); });
}

void OImageLoader::finish(const QString &key, QNetworkReply *reply)
{
    reply->deleteLater();
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // A reply without an HTTP status reads as 0 and counts as a failure.
    if (reply->error() != QNetworkReply::NoError || status < 200 || status > 299) {
        deliver(key, QPixmap());
        return;
    }
    const QByteArray data = reply->readAll();
    if (data.size() > answerByteLimit) {
        deliver(key, QPixmap());
        return;
    }
    QtConcurrent::run([data] { return decode(data); }).then(this, [this, key](const QImage &image) {
        deliver(key, image.isNull() ? QPixmap() : QPixmap::fromImage(image));
    });
}

void OImageLoader::deliver(const QString &key, const QPixmap &pixmap)
{
    // The waiters are taken out before any callback runs, so a callback may ask for the same key
    // without disturbing this loop. A failure is not remembered, so the next request tries again.
    const QList<Waiter> waiters = m_inFlight.take(key);
    if (!pixmap.isNull())
        remember(key, pixmap);
    for (const Waiter &waiter : waiters) {
        if (waiter.context)
            waiter.done(pixmap);
    }
}

void OImageLoader::remember(const QString &key, const QPixmap &pixmap)
{
    auto it = m_memory.find(key);
    if (it != m_memory.end()) {
        // The old entry's list node and cost go first; otherwise the key would stand in the order
        // twice and m_cost would count both pixmaps.
        m_order.erase(it->second);
        m_cost -= costOf(it->first);
        m_memory.erase(it);
    }
    m_order.push_front(key);
    m_memory.insert(key, {pixmap, m_order.begin()});
    m_cost += costOf(pixmap);
    // Drops from the least recently used end until both limits hold. A pixmap that costs more than
    // the limit by itself is dropped as well, after all the others.
    while (!m_order.empty() && (qsizetype(m_order.size()) > memoryCountLimit || m_cost > memoryCostLimit)) {
        const QString oldest = m_order.back();
        m_order.pop_back();
        m_cost -= costOf(m_memory.value(oldest).first);
        m_memory.remove(oldest);
    }
}

void OImageLoader::clearMemory()
{
    // Fetches under way are not stopped and put their pictures into the emptied memory when they
    // arrive.
    m_memory.clear();
    m_order.clear();
    m_cost = 0;
}
