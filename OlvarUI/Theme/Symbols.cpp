/*
 * Draws the interface's symbols from SVG files in the application's resources, tinted in whatever
 * colour the caller asks for. A symbol name goes through table() to a file name and through
 * resourcePath() to a resource path; pixmap() renders that file, tints it and keeps the result in
 * Qt's shared pixmap cache. paint() and icon() are both built on pixmap(), the first for drawing
 * straight into a box, the second for widgets that want a QIcon. An unknown name is not an error
 * anywhere along this path: it yields an empty path, then a null pixmap, then nothing drawn.
 */
#include "OlvarUI/Theme/Symbols.h"

#include <QHash>
#include <QImage>
#include <QPainter>
#include <QPixmapCache>
#include <QSvgRenderer>

namespace {

// Symbol name as the design names it → file of the icon set, regular weight unless "-fill".
const QHash<QString, QString> &table()
{
    // Built on the first lookup and read-only from then on. Names must match exactly, case
    // included. The mapping cannot be turned round, since several names share a file:
    // "textformat", "textformat.size" and "textformat.size.smaller" all give "text-aa", and
    // "person.2.slash" and "person.badge.minus" both give "user-minus". The weight follows the
    // file name on the right and not the symbol name, so "apple.logo" is drawn filled although its
    // name does not say so. A new entry needs an SVG of that name among the resources, as nothing
    // here checks that the file exists.
    static const QHash<QString, QString> map = {
        {QStringLiteral("arrow.clockwise"), QStringLiteral("arrow-clockwise")},
        {QStringLiteral("bold"), QStringLiteral("text-b")},
        {QStringLiteral("italic"), QStringLiteral("text-italic")},
        {QStringLiteral("underline"), QStringLiteral("text-underline")},
        {QStringLiteral("strikethrough"), QStringLiteral("text-strikethrough")},
        {QStringLiteral("highlighter"), QStringLiteral("highlighter")},
        {QStringLiteral("textformat"), QStringLiteral("text-aa")},
        {QStringLiteral("paintpalette"), QStringLiteral("palette")},
        {QStringLiteral("arrow.counterclockwise"), QStringLiteral("arrow-counter-clockwise")},
        {QStringLiteral("arrow.down"), QStringLiteral("arrow-down")},
        {QStringLiteral("arrow.down.circle.fill"), QStringLiteral("arrow-circle-down-fill")},
        {QStringLiteral("arrow.left.and.right.righttriangle.left.righttriangle.right"),
         QStringLiteral("arrows-horizontal")},
        {QStringLiteral("arrow.right"), QStringLiteral("arrow-right")},
        {QStringLiteral("arrow.up"), QStringLiteral("arrow-up")},
        {QStringLiteral("arrow.up.left.and.arrow.down.right"), QStringLiteral("arrows-out-simple")},
        {QStringLiteral("arrow.up.right"), QStringLiteral("arrow-up-right")},
        {QStringLiteral("arrow.up.right.square"), QStringLiteral("arrow-square-out")},
        {QStringLiteral("arrow.uturn.backward"), QStringLiteral("arrow-u-up-left")},
        {QStringLiteral("arrow.uturn.forward"), QStringLiteral("arrow-u-up-right")},
        {QStringLiteral("arrowshape.turn.up.left"), QStringLiteral("arrow-bend-up-left")},
        {QStringLiteral("arrowtriangle.left.fill"), QStringLiteral("caret-left-fill")},
        {QStringLiteral("arrowtriangle.right.fill"), QStringLiteral("caret-right-fill")},
        {QStringLiteral("at"), QStringLiteral("at")},
        {QStringLiteral("apple.logo"), QStringLiteral("apple-logo-fill")},
        {QStringLiteral("archivebox"), QStringLiteral("archive")},
        {QStringLiteral("backward.end.fill"), QStringLiteral("skip-back-fill")},
        {QStringLiteral("bell"), QStringLiteral("bell")},
        {QStringLiteral("bell.fill"), QStringLiteral("bell-fill")},
        {QStringLiteral("bell.slash"), QStringLiteral("bell-slash")},
        {QStringLiteral("bookmark"), QStringLiteral("bookmark-simple")},
        {QStringLiteral("briefcase.fill"), QStringLiteral("briefcase-fill")},
        {QStringLiteral("bubble.left"), QStringLiteral("chat-circle")},
        {QStringLiteral("bubble.left.and.bubble.right"), QStringLiteral("chats-circle")},
        {QStringLiteral("building.2"), QStringLiteral("buildings")},
        {QStringLiteral("calendar"), QStringLiteral("calendar-blank")},
        {QStringLiteral("calendar.badge.minus"), QStringLiteral("calendar-minus")},
        {QStringLiteral("camera.fill"), QStringLiteral("camera-fill")},
        {QStringLiteral("chart.line.uptrend.xyaxis"), QStringLiteral("chart-line-up")},
        {QStringLiteral("checklist"), QStringLiteral("list-checks")},
        {QStringLiteral("checkmark"), QStringLiteral("check-bold")},
        {QStringLiteral("checkmark.circle"), QStringLiteral("check-circle")},
        {QStringLiteral("checkmark.circle.fill"), QStringLiteral("check-circle-fill")},
        {QStringLiteral("checkmark.seal"), QStringLiteral("seal-check")},
        {QStringLiteral("checkmark.seal.fill"), QStringLiteral("seal-check-fill")},
        {QStringLiteral("checkmark.square.fill"), QStringLiteral("check-square-fill")},
        {QStringLiteral("chevron.down"), QStringLiteral("caret-down")},
        {QStringLiteral("chevron.left"), QStringLiteral("caret-left")},
        {QStringLiteral("chevron.left.forwardslash.chevron.right"), QStringLiteral("code")},
        {QStringLiteral("chevron.right"), QStringLiteral("caret-right")},
        {QStringLiteral("chevron.up.chevron.down"), QStringLiteral("caret-up-down")},
        {QStringLiteral("circle"), QStringLiteral("circle")},
        {QStringLiteral("circle.fill"), QStringLiteral("circle-fill")},
        {QStringLiteral("circle.slash"), QStringLiteral("prohibit")},
        {QStringLiteral("clock"), QStringLiteral("clock")},
        {QStringLiteral("clock.arrow.circlepath"), QStringLiteral("clock-counter-clockwise")},
        {QStringLiteral("clock.badge.checkmark"), QStringLiteral("clock-clockwise")},
        {QStringLiteral("doc.on.doc"), QStringLiteral("copy")},
        {QStringLiteral("doc.text"), QStringLiteral("file-text")},
        {QStringLiteral("ellipsis"), QStringLiteral("dots-three")},
        {QStringLiteral("envelope"), QStringLiteral("envelope-simple")},
        {QStringLiteral("envelope.badge"), QStringLiteral("envelope-simple-open")},
        {QStringLiteral("exclamationmark.arrow.circlepath"), QStringLiteral("arrows-clockwise")},
        {QStringLiteral("exclamationmark.circle"), QStringLiteral("warning-circle")},
        {QStringLiteral("exclamationmark.triangle.fill"), QStringLiteral("warning-fill")},
        {QStringLiteral("eye"), QStringLiteral("eye")},
        {QStringLiteral("eye.slash"), QStringLiteral("eye-slash")},
        {QStringLiteral("flag"), QStringLiteral("flag")},
        {QStringLiteral("flag.fill"), QStringLiteral("flag-fill")},
        {QStringLiteral("heart"), QStringLiteral("heart")},
        {QStringLiteral("info.circle"), QStringLiteral("info")},
        {QStringLiteral("key"), QStringLiteral("key")},
        {QStringLiteral("largecircle.fill.circle"), QStringLiteral("radio-button-fill")},
        {QStringLiteral("lightbulb"), QStringLiteral("lightbulb")},
        {QStringLiteral("lightbulb.fill"), QStringLiteral("lightbulb-fill")},
        {QStringLiteral("line.3.horizontal"), QStringLiteral("list")},
        {QStringLiteral("line.3.horizontal.decrease.circle"), QStringLiteral("funnel-simple")},
        {QStringLiteral("line.3.horizontal.decrease.circle.fill"), QStringLiteral("funnel-simple-fill")},
        {QStringLiteral("link"), QStringLiteral("link")},
        {QStringLiteral("list.bullet"), QStringLiteral("list-bullets")},
        {QStringLiteral("list.number"), QStringLiteral("list-numbers")},
        {QStringLiteral("lock.fill"), QStringLiteral("lock-fill")},
        {QStringLiteral("macwindow"), QStringLiteral("app-window")},
        {QStringLiteral("macwindow.badge.plus"), QStringLiteral("app-window-fill")},
        {QStringLiteral("magnifyingglass"), QStringLiteral("magnifying-glass")},
        {QStringLiteral("megaphone"), QStringLiteral("megaphone")},
        {QStringLiteral("megaphone.fill"), QStringLiteral("megaphone-fill")},
        {QStringLiteral("mic.fill"), QStringLiteral("microphone-fill")},
        {QStringLiteral("mic.slash.fill"), QStringLiteral("microphone-slash-fill")},
        {QStringLiteral("minus"), QStringLiteral("minus")},
        {QStringLiteral("minus.circle.fill"), QStringLiteral("minus-circle-fill")},
        {QStringLiteral("music.note"), QStringLiteral("music-note")},
        {QStringLiteral("note.text"), QStringLiteral("note")},
        {QStringLiteral("paperplane"), QStringLiteral("paper-plane-tilt")},
        {QStringLiteral("paperplane.fill"), QStringLiteral("paper-plane-tilt-fill")},
        {QStringLiteral("pause"), QStringLiteral("pause")},
        {QStringLiteral("pause.fill"), QStringLiteral("pause-fill")},
        {QStringLiteral("pencil"), QStringLiteral("pencil-simple")},
        {QStringLiteral("pencil.and.outline"), QStringLiteral("pencil-line")},
        {QStringLiteral("pencil.circle.fill"), QStringLiteral("pencil-circle-fill")},
        {QStringLiteral("person"), QStringLiteral("user")},
        {QStringLiteral("person.2"), QStringLiteral("users")},
        {QStringLiteral("person.2.slash"), QStringLiteral("user-minus")},
        {QStringLiteral("person.3.fill"), QStringLiteral("users-three-fill")},
        {QStringLiteral("person.badge.minus"), QStringLiteral("user-minus")},
        {QStringLiteral("person.badge.plus"), QStringLiteral("user-plus")},
        {QStringLiteral("person.crop.circle"), QStringLiteral("user-circle")},
        {QStringLiteral("person.crop.circle.fill"), QStringLiteral("user-circle-fill")},
        {QStringLiteral("phone"), QStringLiteral("phone")},
        {QStringLiteral("photo"), QStringLiteral("image")},
        {QStringLiteral("photo.badge.plus"), QStringLiteral("image-square")},
        {QStringLiteral("pin"), QStringLiteral("push-pin")},
        {QStringLiteral("pin.fill"), QStringLiteral("push-pin-fill")},
        {QStringLiteral("pin.slash"), QStringLiteral("push-pin-slash")},
        {QStringLiteral("play.fill"), QStringLiteral("play-fill")},
        {QStringLiteral("play.rectangle"), QStringLiteral("play-circle")},
        {QStringLiteral("play.rectangle.fill"), QStringLiteral("youtube-logo-fill")},
        {QStringLiteral("plus"), QStringLiteral("plus")},
        {QStringLiteral("plus.circle.fill"), QStringLiteral("plus-circle-fill")},
        {QStringLiteral("plus.square.on.square"), QStringLiteral("plus-square")},
        {QStringLiteral("rectangle.split.3x1"), QStringLiteral("kanban")},
        {QStringLiteral("rectangle.stack"), QStringLiteral("stack")},
        {QStringLiteral("rectangle.stack.badge.plus"), QStringLiteral("stack-plus")},
        {QStringLiteral("repeat"), QStringLiteral("repeat")},
        {QStringLiteral("scissors"), QStringLiteral("scissors")},
        {QStringLiteral("sidebar.right"), QStringLiteral("sidebar-simple")},
        {QStringLiteral("slider.horizontal.3"), QStringLiteral("sliders-horizontal")},
        {QStringLiteral("sparkles"), QStringLiteral("sparkle")},
        {QStringLiteral("square"), QStringLiteral("square")},
        {QStringLiteral("square.and.arrow.down"), QStringLiteral("download-simple")},
        {QStringLiteral("square.and.arrow.up"), QStringLiteral("upload-simple")},
        {QStringLiteral("square.and.pencil"), QStringLiteral("note-pencil")},
        {QStringLiteral("square.grid.2x2"), QStringLiteral("squares-four")},
        {QStringLiteral("square.grid.2x2.fill"), QStringLiteral("squares-four-fill")},
        {QStringLiteral("square.on.square"), QStringLiteral("copy-simple")},
        {QStringLiteral("star"), QStringLiteral("star")},
        {QStringLiteral("star.fill"), QStringLiteral("star-fill")},
        {QStringLiteral("star.slash"), QStringLiteral("star-half")},
        {QStringLiteral("stop.fill"), QStringLiteral("stop-fill")},
        {QStringLiteral("sun.max"), QStringLiteral("sun")},
        {QStringLiteral("tag"), QStringLiteral("tag")},
        {QStringLiteral("text.bubble"), QStringLiteral("chat-text")},
        {QStringLiteral("text.quote"), QStringLiteral("quotes")},
        {QStringLiteral("textformat.size"), QStringLiteral("text-aa")},
        {QStringLiteral("textformat.size.larger"), QStringLiteral("text-a-underline")},
        {QStringLiteral("textformat.size.smaller"), QStringLiteral("text-aa")},
        {QStringLiteral("timer"), QStringLiteral("timer")},
        {QStringLiteral("trash"), QStringLiteral("trash")},
        {QStringLiteral("tray.and.arrow.up"), QStringLiteral("tray-arrow-up")},
        {QStringLiteral("tray.full"), QStringLiteral("tray")},
        {QStringLiteral("video"), QStringLiteral("video-camera")},
        {QStringLiteral("waveform"), QStringLiteral("waveform")},
        {QStringLiteral("xmark"), QStringLiteral("x")},
        {QStringLiteral("xmark.circle"), QStringLiteral("x-circle")},
        {QStringLiteral("xmark.circle.fill"), QStringLiteral("x-circle-fill")},
    };
    // Returned by reference, so iterators taken from separate calls belong to the same hash and
    // can be compared.
    return map;
}

} // namespace

namespace Symbols {

QStringList names()
{
    // The order is that of the hash, which is arbitrary; a caller that shows or compares the list
    // has to sort it.
    return table().keys();
}

// "bell.fill" gives ":/olvar/icons/bell-fill.svg", where the leading colon marks a path in Qt's
// resource system. An unknown symbol gives a null string, which pixmap() takes as its sign to
// stop.
QString resourcePath(const QString &symbol)
{
    const auto it = table().constFind(symbol);
    if (it == table().constEnd())
        return {};
    return QStringLiteral(":/olvar/icons/%1.svg").arg(*it);
}

qreal boxSize(qreal pointSize)
{
    // A point size of 10 gives a box of side 12. The functions below take the side of the box as
    // their size and do not apply this factor themselves, so a caller starting from a point size
    // converts it here first.
    return pointSize * 1.2;
}

// Renders a symbol as a square of `size` device-independent pixels, or fetches it from the cache.
// The result is null for an unknown symbol and for a size of zero or less, so callers test for
// that before drawing.
QPixmap pixmap(const QString &symbol, qreal size, const QColor &color, qreal devicePixelRatio)
{
    const QString file = resourcePath(symbol);
    if (file.isEmpty() || size <= 0)
        return {};
    // The image is made in physical pixels to stay sharp on dense screens: size 16 at a ratio of
    // 1.5 gives 24. A tiny size is raised to one pixel, since an image of side 0 would be null and
    // could not be painted on.
    const int pixels = qMax(1, qRound(size * devicePixelRatio));
    // The colour is written in hexadecimal with its alpha, so a translucent tint does not fetch
    // the opaque one's picture. The prefix keeps these keys apart from others, because the cache
    // is shared by the whole application, Qt's own code included.
    const QString key = QStringLiteral("olvar-symbol|%1|%2|%3").arg(symbol).arg(pixels).arg(color.rgba(), 8, 16);
    QPixmap cached;
    if (QPixmapCache::find(key, &cached))
        return cached;

    // Premultiplied alpha is the format Qt's raster painter composes in most directly.
    QImage image(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds uninitialised memory. Without this the background would show noise, and
    // the tint, which follows the alpha already present, would colour that noise as well.
    image.fill(Qt::transparent);
    {
        // The inner block ends the painter before the image is moved from below; a painter must
        // not still be active on an image that is given away. Being declared last, the painter is
        // also destroyed first.
        QSvgRenderer renderer(file);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        // The bounds are given explicitly, so the drawing is scaled to the whole square whatever
        // size the SVG states. If the file cannot be loaded nothing is drawn and the image stays
        // transparent.
        renderer.render(&painter, QRectF(0, 0, pixels, pixels));
        // The shapes keep their coverage and take the tint: no icon is a fixed-colour bitmap.
        painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
        // Source-in keeps the fill only in proportion to the alpha beneath it: a fully covered
        // pixel takes the tint as it is, an edge pixel covered by half takes it at half opacity,
        // and an empty one stays empty. The SVG's own colours are lost, only its shape counts.
        painter.fillRect(image.rect(), color);
    }
    QPixmap result = QPixmap::fromImage(std::move(image));
    // Tells Qt how many pixels make one unit: 48 pixels at a ratio of 2 take up 24 units when
    // drawn.
    result.setDevicePixelRatio(devicePixelRatio);
    // The cache has a size limit and may drop entries or refuse this one. That costs only another
    // rendering, as the pixmap in hand is returned either way.
    QPixmapCache::insert(key, result);
    return result;
}

// Draws the symbol as the largest square that fits the box, centred, so that a box of another
// shape does not stretch it.
void paint(QPainter &painter, const QRectF &box, const QString &symbol, const QColor &color)
{
    const qreal side = qMin(box.width(), box.height());
    // The ratio comes from the surface being painted, so the same widget is sharp on each screen
    // and when grabbed into a pixmap. A painter that is not active has no device, and 1 is used
    // then.
    const qreal dpr = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    const QPixmap pm = pixmap(symbol, side, color, dpr);
    // Covers an unknown symbol and an empty box alike; the painter is left untouched.
    if (pm.isNull())
        return;
    // A box 24 wide and 16 high at the origin gives a side of 16 and a target starting at x = 12 -
    // 8 = 4, y = 8 - 8 = 0.
    const QRectF target(box.center().x() - side / 2, box.center().y() - side / 2, side, side);
    // The source rectangle is in the pixmap's own pixels and the target in the painter's units, so
    // the size on screen is set by the target alone.
    painter.drawPixmap(target, pm, QRectF(pm.rect()));
}

// The tint is fixed in the pixmaps when the icon is made. Unlike a symbol painted with a colour
// resolved at paint time, the icon does not follow a switch between light and dark; it has to be
// made again.
QIcon icon(const QString &symbol, const QColor &color, qreal size)
{
    QIcon result;
    // One picture for ordinary screens and one for dense ones, from which QIcon picks the better
    // match: size 16 gives pixmaps of 16 and 32 pixels.
    for (qreal dpr : {1.0, 2.0}) {
        const QPixmap pm = pixmap(symbol, size, color, dpr);
        // For an unknown symbol neither pixmap is added, and the caller gets a null icon.
        if (!pm.isNull())
            result.addPixmap(pm);
    }
    return result;
}

} // namespace Symbols
