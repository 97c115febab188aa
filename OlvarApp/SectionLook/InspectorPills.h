#pragma once

#include "OlvarData/CardDraft/CardDraft.h"
#include "OlvarUI/Components/OChipButton.h"
#include "OlvarUI/Theme/ColorRef.h"

#include <QAbstractButton>

#include <optional>

// The inspector's small painted controls: value and action pills, the quiet red button, the
// copy-post button, the full-width ink button and the save chip.

// A capsule with a symbol and a text. A value pill ends in a chevron and opens its menu. The
// shared chip button paints it; under the pointer its ground darkens a touch and its edge firms.
class PillButton : public OChipButton
{
    Q_OBJECT

public:
    enum class Kind { Value, Action };
    struct Look
    {
        Kind kind = Kind::Value;
        QString symbol;
        std::optional<OColorRef> symbolColor; // value pills: given; action pills follow the text
        QString text; // shown verbatim
        std::optional<OColorRef> textColor;
        bool fullWidth = false; // stretched to the width it is given, its content centred
    };

    explicit PillButton(Look look, QWidget *parent = nullptr);
    void setLook(Look look);
    const Look &look() const { return m_look; }

private:
    Look m_look;
};

// A low-key red button with a trash symbol; it takes the full width and centres its capsule.
class QuietDestructiveButton : public QAbstractButton
{
    Q_OBJECT

public:
    explicit QuietDestructiveButton(const QString &title, QWidget *parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
};

// "Copy post", or "Copied" for a moment after a copy.
class CopyPostButton : public QAbstractButton
{
    Q_OBJECT

public:
    explicit CopyPostButton(QWidget *parent = nullptr);
    void setCopied(bool copied);
    bool isCopied() const { return m_copied; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    bool m_copied = false;
};

// An ink capsule with on-ink text and an optional leading symbol ("Done", "Mark as Published").
class InkCapsuleButton : public QAbstractButton
{
    Q_OBJECT

public:
    InkCapsuleButton(const QString &text, const QString &symbol, const QFont &font, QSizeF padding,
                     bool fullWidth, QWidget *parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_symbol;
    QFont m_font;
    QSizeF m_padding;
    bool m_fullWidth;
};

// Where the draft stands: "Saved", "Saving…", or a "Save" button while it differs.
class SaveChip : public QAbstractButton
{
    Q_OBJECT

public:
    explicit SaveChip(QWidget *parent = nullptr);
    void setState(CardSaveState state);
    CardSaveState state() const { return m_state; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void timerEvent(QTimerEvent *event) override;

private:
    CardSaveState m_state = CardSaveState::Saved;
    int m_spinTimer = 0;
    int m_spinStep = 0;
};
