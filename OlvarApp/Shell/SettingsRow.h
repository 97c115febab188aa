#pragma once

#include <QAbstractButton>

// A settings row on a card: a symbol, a title and a chevron that says the row opens something.
// The whole card is the button.
class SettingsRow : public QAbstractButton
{
    Q_OBJECT

public:
    SettingsRow(const QString &symbol, const QString &title, QWidget *parent = nullptr);

    QString symbol() const { return m_symbol; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_symbol;
};
