#pragma once

#include "OlvarUI/Components/PressFeedback.h"
#include "OlvarUI/Theme/ColorRef.h"
#include "OlvarUI/Theme/Tokens.h"

#include <QAbstractButton>
#include <QFont>

#include <optional>

class OAnimatedValue;

// A text button on a capsule (or on nothing), sized to its text and padding.
class OCapsuleButton : public QAbstractButton
{
    Q_OBJECT

public:
    struct Look
    {
        QFont font;
        OColorRef foreground = OColors::onInk;
        std::optional<OColorRef> fill = OColorRef(OColors::ink);
        qreal paddingX = 12;
        qreal paddingY = 7;
        qreal disabledOpacity = 1; // the fill's opacity while disabled
        std::optional<PressFeedback> feedback = PressFeedback{0.92, 0.7};
    };

    OCapsuleButton(const QString &text, Look look, QWidget *parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Look m_look;
    OAnimatedValue *m_pressed;
};
