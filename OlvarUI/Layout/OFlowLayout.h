#pragma once

#include <QLayout>
#include <QList>

// The wrapping layout for rows of chips: every item at its ideal size, lines starting at the
// leading edge, `spacing` between items and between lines. It claims the whole width it is
// given, and its height follows that width.
class OFlowLayout : public QLayout
{
    Q_OBJECT

public:
    explicit OFlowLayout(qreal spacing, QWidget *parent = nullptr);
    ~OFlowLayout() override;

    qreal flowSpacing() const { return m_spacing; }

    void addItem(QLayoutItem *item) override;
    int count() const override { return int(m_items.size()); }
    QLayoutItem *itemAt(int index) const override;
    QLayoutItem *takeAt(int index) override;
    Qt::Orientations expandingDirections() const override { return {}; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    void setGeometry(const QRect &rect) override;

private:
    QList<QSizeF> itemSizes() const;

    qreal m_spacing;
    QList<QLayoutItem *> m_items;
};
