#pragma once

#include "OlvarUI/Components/OChipButton.h"
#include "OlvarUI/Components/OSymbolButton.h"
#include "OlvarUI/Theme/ColorRef.h"
#include "OlvarUI/Theme/Tokens.h"

#include <QAbstractButton>
#include <QFont>
#include <QWidget>

#include <optional>

// The painted pieces of the checklist screens: capsule buttons with a symbol, the fold button,
// the progress bar, the loading lines, and the picker's pressable rows.

// A symbol and a text on a capsule with a hairline ("Add checklist", "Templates", template chips):
// the shared chip button, handed the checklist's look.
class ChecklistCapsuleButton : public OChipButton
{
    Q_OBJECT

public:
    struct Look
    {
        QString symbol;
        qreal symbolSize = 10;
        QString text; // shown verbatim
        QFont font;
        OColorRef foreground = OColors::inkSecondary;
        OColorRef fill = OColors::surface;
        QSizeF padding{9, 5};
        bool dashed = false; // an outline of dashes: an offer of something not there yet
    };
    explicit ChecklistCapsuleButton(Look look, QWidget *parent = nullptr);
    const Look &look() const { return m_look; }
    void setLook(Look look);

private:
    Look m_look;
};

// The chevron and "CHECKLIST": folds the list away and back.
class ChecklistFoldButton : public QAbstractButton
{
    Q_OBJECT

public:
    explicit ChecklistFoldButton(QWidget *parent = nullptr);
    void setState(bool showsChevron, bool folded);
    bool isFolded() const { return m_folded; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    bool m_chevron = false;
    bool m_folded = false;
};

// A track capsule 6 high with the done share filled in ink, or in the done green when complete.
class ChecklistProgressBar : public QWidget
{
    Q_OBJECT

public:
    explicit ChecklistProgressBar(QWidget *parent = nullptr);
    void setProgress(double fraction, bool complete);
    double fraction() const { return m_fraction; }
    bool isComplete() const { return m_complete; }
    QSize sizeHint() const override { return {120, 6}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    double m_fraction = 0;
    bool m_complete = false;
};

// One loading line: a tick-sized capsule and a text-high bar, both in hairline.
class ChecklistPlaceholderLine : public QWidget
{
    Q_OBJECT

public:
    explicit ChecklistPlaceholderLine(QWidget *parent = nullptr);
    QSize sizeHint() const override { return {200, 20}; }

protected:
    void paintEvent(QPaintEvent *event) override;
};

// A full-width row with a symbol and a title in ink that highlights under the pointer.
class ChecklistActionRow : public QAbstractButton
{
    Q_OBJECT

public:
    ChecklistActionRow(QString symbol, const QString &title, QWidget *parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_symbol;
};

// A bare symbol button in a frame of its own.
OSymbolButton::Look symbolLook(const QString &symbol, qreal size, OColorRef tint, QSizeF frame);

// The pressed and hovered shading every pressable row shares.
void paintPressableGround(QPainter &painter, const QAbstractButton &button, qreal radius = 8);
