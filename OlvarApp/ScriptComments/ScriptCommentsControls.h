#pragma once

#include "OlvarUI/Theme/ColorRef.h"
#include "OlvarUI/Theme/Tokens.h"

#include <QAbstractButton>
#include <QFont>
#include <QWidget>

// The sheet's small painted pieces: the round initials avatar, the rounded box that holds the share
// panel and each thread, and the plain text button with an optional symbol.

class InitialsAvatar : public QWidget
{
    Q_OBJECT

public:
    struct Look
    {
        qreal side = 22;
        qreal fontSize = 10;
        OColorRef text = OColors::onInk;
        OColorRef disc = OColors::ink;
    };

    InitialsAvatar(const QString &name, Look look, QWidget *parent = nullptr);
    QString initials() const { return m_initials; }
    const Look &look() const { return m_look; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_initials;
    Look m_look;
};

// Surface filled, a hairline inside its edge; the padding is its layout's margins.
class RoundedBox : public QWidget
{
    Q_OBJECT

public:
    explicit RoundedBox(QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
};

// A button drawn as its text (after an optional symbol), with no chrome; its accessible name is its
// text unless one is given.
class TextSymbolButton : public QAbstractButton
{
    Q_OBJECT

public:
    struct Look
    {
        QString symbol;
        QString text; // shown verbatim
        QFont font;
        OColorRef color = OColors::ink;
        qreal symbolSize = 0; // 0: the font's size
        bool trailingSymbol = false;
        qreal symbolRotation = 0; // degrees, about the symbol's centre
    };

    explicit TextSymbolButton(Look look, QWidget *parent = nullptr);
    void setLook(Look look);
    const Look &look() const { return m_look; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    qreal symbolBox() const;

    Look m_look;
};
