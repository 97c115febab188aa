#pragma once

#include <QWidget>

#include <optional>

class RoundedShadowEffect;

// The recurring surfaces a screen puts its content on: the paper ground of a page, a card
// (surface fill, hairline inside its edge, soft shadow), a glass panel and the well behind a
// field. Children go into the surface's layout; the padding is its contents margins.
class OSurface : public QWidget
{
    Q_OBJECT

public:
    enum class Kind { Paper, Card, Glass, Field };

    // Cards and glass take a corner radius; a card takes an optional padding (none: 0).
    OSurface(Kind kind, qreal cornerRadius = 0, std::optional<qreal> padding = std::nullopt, QWidget *parent = nullptr);

    Kind kind() const { return m_kind; }
    qreal cornerRadius() const { return m_radius; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void recolourShadow();

    Kind m_kind;
    qreal m_radius;
    RoundedShadowEffect *m_shadow = nullptr;
};
