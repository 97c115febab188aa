#pragma once

#include "OlvarUI/Accessibility/PaintedAccessibility.h"
#include "OlvarUI/Theme/ColorRef.h"
#include "OlvarUI/Theme/Tokens.h"

#include <QAbstractButton>

class OAnimatedValue;

// The small on/off switch: a capsule track, tinted while on, with a round knob that slides. A
// click, Space or Return flips it and says so through `toggled`; the label is for assistive
// technologies only.
class OSwitch : public QAbstractButton, public PaintedAccessibility
{
    Q_OBJECT

public:
    explicit OSwitch(const QString &accessibleLabel, bool on = false, QWidget *parent = nullptr);

    bool isOn() const { return isChecked(); }
    // Without a signal: the owner sets what it already knows.
    void setOn(bool on);
    void setTint(OColorRef tint);

    QSize sizeHint() const override { return {32, 18}; }
    QSize minimumSizeHint() const override { return sizeHint(); }

    AccessibleElement accessibleSelf() const override;
    void doAccessibleAction(const QString &action) override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void checkStateSet() override;

private:
    OColorRef m_tint = OColors::ink;
    OAnimatedValue *m_knob;
};
