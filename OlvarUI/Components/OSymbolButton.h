#pragma once

#include "OlvarUI/Components/PressFeedback.h"
#include "OlvarUI/Theme/ColorRef.h"
#include "OlvarUI/Theme/Tokens.h"

#include <QAbstractButton>

#include <optional>

class OAnimatedValue;

// A button that is one symbol, optionally on a small rounded plate, with press feedback.
class OSymbolButton : public QAbstractButton
{
    Q_OBJECT

public:
    struct Look
    {
        QString symbol;
        qreal symbolSize = 22; // pixel size of the symbol's box
        OColorRef tint = OColors::ink;
        QSizeF frame; // empty: the symbol's box
        std::optional<OColorRef> plate;
        qreal plateRadius = 6;
        bool round = true; // the hit area is a circle
        PressFeedback feedback{0.92, 0.7};
    };

    explicit OSymbolButton(Look look, QWidget *parent = nullptr);

    void setLook(Look look);
    const Look &look() const { return m_look; }

    QSize sizeHint() const override;

    bool event(QEvent *event) override;

protected:
    void paintEvent(QPaintEvent *event) override;
    bool hitButton(const QPoint &pos) const override;

private:
    Look m_look;
    OAnimatedValue *m_pressed;
    QString m_nameFromToolTip;
};
