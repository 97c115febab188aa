#pragma once

#include "OlvarUI/Theme/ColorRef.h"

#include <QFont>
#include <QWidget>

// Plain text (never markup) wrapped to the width it is given and cut to a number of lines.
class ClampedLabel : public QWidget
{
    Q_OBJECT

public:
    ClampedLabel(const QString &text, const QFont &font, OColorRef color, int maxLines, QWidget *parent = nullptr);

    QString text() const { return m_text; }
    void setText(const QString &text);
    void setColor(OColorRef color);
    void setStruckThrough(bool struck);
    void setItalic(bool italic);

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    // The widest a size hint asks for: a longer text wraps.
    static constexpr qreal widestHint = 480;

    void forgetMeasures();
    void forgetFont();

    QString m_text;
    QFont m_font;
    OColorRef m_color;
    int m_maxLines;
    bool m_struck = false;
    // The last height asked for, at that width, and the text's unwrapped width with the size
    // hint it makes.
    mutable int m_measuredWidth = -1;
    mutable int m_measuredHeight = 0;
    mutable qreal m_advance = -1;
    mutable QSize m_hint;
    mutable QString m_fontKey;
};
