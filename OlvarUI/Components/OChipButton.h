#pragma once

#include "OlvarUI/Components/OChip.h"

#include <QAbstractButton>

#include <optional>

// A chip that acts: the chip look, keyboard focus and a click; faded while pressed or disabled,
// and in its hover look, when it has one, under the pointer.
class OChipButton : public QAbstractButton
{
    Q_OBJECT

public:
    explicit OChipButton(OChip::Look look, QWidget *parent = nullptr);

    void setLook(OChip::Look look);
    const OChip::Look &look() const { return m_look; }
    void setHoverLook(std::optional<OChip::Look> look);

    QSize sizeHint() const override { return OChip::measure(m_look); }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    OChip::Look m_look;
    std::optional<OChip::Look> m_hoverLook;
};
