#pragma once

#include "OlvarUI/Components/OChip.h"

#include <QAbstractButton>

// A chip that acts: the chip look, keyboard focus and a click.
class OChipButton : public QAbstractButton
{
    Q_OBJECT

public:
    explicit OChipButton(OChip::Look look, QWidget *parent = nullptr);

    void setLook(OChip::Look look);
    const OChip::Look &look() const { return m_look; }

    QSize sizeHint() const override { return OChip::measure(m_look); }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    OChip::Look m_look;
};
