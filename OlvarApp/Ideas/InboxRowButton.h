#pragma once

#include "OlvarUI/Theme/ColorRef.h"

#include <QAbstractButton>
#include <QColor>

#include <optional>

// One row of the inbox's filter column: a leading symbol or colour dot, the text, and on the
// trailing side a count or a check mark. Filter rows turn ink when selected; platform and tag rows
// only darken their text and show the check.
class InboxRowButton : public QAbstractButton
{
    Q_OBJECT

public:
    enum class Kind { Filter, Choice, Action };

    InboxRowButton(Kind kind, const QString &text, QWidget *parent = nullptr);

    void setSymbol(const QString &symbol, qreal size);
    // A dot in place of the symbol; no colour draws secondary ink.
    void setDot(std::optional<QColor> color);
    void setTrailing(const QString &text);
    void setSelected(bool selected);
    bool isSelected() const { return m_selected; }
    QString trailing() const { return m_trailing; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Kind m_kind;
    QString m_symbol;
    qreal m_symbolSize = 12;
    bool m_hasDot = false;
    std::optional<QColor> m_dot;
    QString m_trailing;
    bool m_selected = false;
};
