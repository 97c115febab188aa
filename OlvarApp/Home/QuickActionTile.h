#pragma once

#include "OlvarApp/Home/HomeTileButton.h"

// One home quick action: a symbol on a soft ink plate, a title over a subtitle, and the key
// combination of the menu command that does the same, when there is one.
class QuickActionTile : public HomeTileButton
{
    Q_OBJECT

public:
    QuickActionTile(const QString &symbol, const QString &title, const QString &subtitle, const QString &shortcutHint,
                    QWidget *parent = nullptr);

    QString title() const { return m_title; }
    QString shortcutHint() const { return m_hint; }

    QSize sizeHint() const override;

protected:
    void paintLabel(QPainter &painter, const QRectF &rect) override;

private:
    QString m_symbol;
    QString m_title;
    QString m_subtitle;
    QString m_hint;
};
