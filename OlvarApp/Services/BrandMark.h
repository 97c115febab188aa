#pragma once

#include <QIcon>
#include <QWidget>

// The application's mark, drawn in its own colours inside a square of the given edge.
class BrandMark : public QWidget
{
    Q_OBJECT

public:
    explicit BrandMark(int size, QWidget *parent = nullptr);

    // The artwork as an icon (window and tray icon).
    static QIcon icon();
    static QString artworkPath() { return QStringLiteral(":/olvar/OlvarMark.svg"); }

protected:
    void paintEvent(QPaintEvent *event) override;
};
