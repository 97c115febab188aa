#pragma once

#include <QAbstractButton>

class OAnimatedValue;

// The design system's filled buttons: primary (ink capsule, on-ink headline) and secondary
// (surface capsule with a hairline). Both take the width they are given and are 16 taller than
// their label above and below. A disabled button keeps its look; only pressing changes it.
class OButton : public QAbstractButton
{
    Q_OBJECT

public:
    enum class Style { Primary, Secondary };

    OButton(Style style, const QString &text, QWidget *parent = nullptr);

    Style style() const { return m_style; }

    // Enables or disables any button and fades a disabled one, so that a form shows that it is not
    // ready yet.
    static void setEnabledFaded(QAbstractButton *button, bool enabled);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Style m_style;
    OAnimatedValue *m_pressed;
};
