#pragma once

#include <QList>
#include <QString>
#include <QUrl>

#include <optional>

// Images in a script are figure elements of one fixed form. Top-level figures are cut out of a
// script before it is parsed, so that they travel byte for byte.
namespace ScriptImageBlock {

struct Segment
{
    enum class Kind { Html, Image };
    Kind kind;
    QString text;

    static Segment html(QString text) { return {Kind::Html, std::move(text)}; }
    static Segment image(QString text) { return {Kind::Image, std::move(text)}; }

    friend bool operator==(const Segment &, const Segment &) = default;
};

// The host that serves uploaded script images. Only addresses on it are loaded from a figure;
// it is configured once at start-up (tests point it at the local backend).
inline constexpr const char *defaultMediaHost = "media.olvarplanner.com";
QString mediaHost();
void setMediaHost(const QString &host);

QString figure(const QString &id, const QString &url, qint64 width, qint64 height);
// The script in input order; concatenating the segments' texts gives the input back.
QList<Segment> split(const QString &html);
// The same cut as views into `html`: a long script's text is not copied to be cut.
struct SegmentView
{
    Segment::Kind kind;
    QStringView text;
};
QList<SegmentView> splitViews(QStringView html);
// The text, trimmed, is exactly one top-level image figure.
bool isImageFigure(const QString &html);
// The image address of a figure when it is an https address under "/planner/" on the media host.
std::optional<QUrl> imageURL(const QString &html);
std::optional<QUrl> imageURL(const QString &html, const QString &host);
// The data-image-id value as written; the text need not be a figure.
std::optional<QString> imageID(const QString &html);

} // namespace ScriptImageBlock
