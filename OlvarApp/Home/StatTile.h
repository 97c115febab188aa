#pragma once

#include "OlvarApp/Home/HomeTexts.h"
#include "OlvarApp/Home/HomeTileButton.h"

#include "OlvarUI/Theme/ColorRef.h"
#include "OlvarUI/Theme/Tokens.h"

class OAnimatedValue;

// One of the home stat tiles: a progress ring or a tinted symbol badge, then the title, the value
// and an optional detail line. A changed value fades over the old one.
class StatTile : public HomeTileButton
{
    Q_OBJECT

public:
    struct Visual
    {
        // A ring when `symbol` is empty.
        QString symbol;
        OColorRef tint = OColors::ink;
        double progress = 0;
        QString ringLabel;
    };

    static constexpr qreal height = 104;

    StatTile(const HomeTexts::TileText &text, const Visual &visual, QWidget *parent = nullptr);

    const HomeTexts::TileText &text() const { return m_text; }
    const Visual &visual() const { return m_visual; }
    void setContent(const HomeTexts::TileText &text, const Visual &visual);
    // The value being faded out, while a change runs.
    QString fadingValue() const { return m_fading; }

protected:
    void paintLabel(QPainter &painter, const QRectF &rect) override;

private:
    HomeTexts::TileText m_text;
    Visual m_visual;
    QString m_fading;
    OAnimatedValue *m_fade;
};
