#pragma once

#include <QPixmap>
#include <QPointer>
#include <QUrl>
#include <QWidget>

#include <optional>

// A picture at a web address, through the shared loader: the caller's placeholder while it
// loads, the caller's failure view when there is no address or nothing came, else the picture
// fitted into or filling the space. Changing the address drops the old load's result.
class ORemoteImage : public QWidget
{
    Q_OBJECT

public:
    enum class ContentMode { Fit, Fill };

    ORemoteImage(std::optional<QUrl> url, ContentMode mode, QWidget *placeholder, QWidget *failure,
                 QWidget *parent = nullptr);

    std::optional<QUrl> url() const { return m_url; }
    void setUrl(std::optional<QUrl> url);
    bool hasImage() const { return !m_image.isNull(); }
    bool hasFailed() const { return m_failed; }
    QPixmap image() const { return m_image; }

    // Where a picture of `size` lands in `bounds` for the mode (Fill overflows, callers clip).
    static QRectF placement(const QSizeF &size, const QRectF &bounds, ContentMode mode);

signals:
    void stateChanged();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void load();
    void refresh();

    std::optional<QUrl> m_url;
    ContentMode m_mode;
    QPointer<QWidget> m_placeholder;
    QPointer<QWidget> m_failure;
    QPixmap m_image;
    bool m_failed = false;
    quint64 m_generation = 0;
};
