#pragma once

#include "OlvarUI/Theme/ColorRef.h"
#include "OlvarUI/Theme/Tokens.h"

#include <QAbstractButton>

class HomePressableStyle;
class OAnimatedValue;

// The small round icon button of the note editor's header: a symbol in a 28-pixel circle that a
// faint wash fills under the pointer. The tooltip names it for the screen reader too.
class EditorIconButton : public QAbstractButton
{
    Q_OBJECT

public:
    struct Look
    {
        QString symbol;
        QString help;
        OColorRef tint = OColors::ink;
        OColorRef washTint = OColors::ink;
    };

    explicit EditorIconButton(Look look, QWidget *parent = nullptr);
    void setLook(Look look);
    const Look &look() const { return m_look; }
    bool isHovering() const { return m_hovering; }

    QSize sizeHint() const override { return {28, 28}; }

protected:
    void paintEvent(QPaintEvent *event) override;
    bool hitButton(const QPoint &pos) const override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    Look m_look;
    bool m_hovering = false;
    OAnimatedValue *m_wash;
    HomePressableStyle *m_press;
};
