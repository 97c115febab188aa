#pragma once

#include <QIconEngine>
#include <QPointer>
#include <QStyle>

#include <optional>

// A style's standard icon made the first time it is drawn or measured. Qt's own standard icons are
// PNG files read through QImageReader, which opens every image-format plugin (TIFF, WebP and the
// rest) to ask whether it reads PNG; a menu bar asks for its overflow button's icon as it is built,
// so that cost would fall on every start before the first frame, for a button rarely shown.
class DeferredStyleIcon : public QIconEngine
{
public:
    DeferredStyleIcon(QStyle *style, QStyle::StandardPixmap pixmap);

    void paint(QPainter *painter, const QRect &rect, QIcon::Mode mode, QIcon::State state) override;
    QPixmap pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state) override;
    QPixmap scaledPixmap(const QSize &size, QIcon::Mode mode, QIcon::State state, qreal scale) override;
    QSize actualSize(const QSize &size, QIcon::Mode mode, QIcon::State state) override;
    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override;
    bool isNull() override;
    QString key() const override;
    QIconEngine *clone() const override;

private:
    const QIcon &icon();

    QPointer<QStyle> m_style;
    QStyle::StandardPixmap m_pixmap;
    std::optional<QIcon> m_icon;
};
