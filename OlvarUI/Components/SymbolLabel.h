/*
 * Holds what a self-painted label shows: the symbol and font stay as constructed, while the text
 * and colour can change later.
 */
#pragma once

#include "OlvarUI/Theme/ColorRef.h"

#include <QFont>
#include <QWidget>

// A symbol followed by one line of plain text, both in one colour.
class SymbolLabel : public QWidget
{
    Q_OBJECT

public:
    SymbolLabel(const QString &symbol, const QString &text, const QFont &font, OColorRef color,
                QWidget *parent = nullptr);

    QString text() const { return m_text; }
    QString symbol() const { return m_symbol; }
    OColorRef color() const { return m_color; }
    // The text also becomes the accessible name.
    void setText(const QString &text);
    void setColor(OColorRef color);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_symbol;
    QString m_text;
    // Must be sized in pixels: Qt reports a pixel size of -1 for a font set in points.
    QFont m_font;
    OColorRef m_color;
};
