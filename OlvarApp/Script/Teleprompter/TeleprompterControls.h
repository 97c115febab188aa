#pragma once

#include <QAbstractButton>
#include <QPointer>
#include <QWidget>

#include <functional>

class QGraphicsOpacityEffect;
class QVBoxLayout;
class QHBoxLayout;
class QLabel;
class QPropertyAnimation;
class TeleprompterPlayback;

// A round button of the teleprompter's panel: a white symbol on a faint circle, or a black one on
// yellow while switched on. Never takes the keyboard, so Space always reaches the screen.
class ControlButton : public QAbstractButton
{
    Q_OBJECT

public:
    ControlButton(const QString &symbol, const QString &label, QWidget *parent = nullptr);

    void setActive(bool active);
    bool isActive() const { return m_active; }
    void setSymbol(const QString &symbol);
    // The large white play button.
    void setPrimary(bool primary);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_symbol;
    bool m_active = false;
    bool m_primary = false;
};

// "−  value/label  +" on a faint capsule.
class PrompterStepper : public QWidget
{
    Q_OBJECT

public:
    PrompterStepper(const QString &label, std::function<void()> less, std::function<void()> more,
                    QWidget *parent = nullptr);

    void setValue(const QString &value, bool lessDisabled, bool moreDisabled);
    QAbstractButton *lessButton() const { return m_less; }
    QAbstractButton *moreButton() const { return m_more; }
    QString value() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QAbstractButton *m_less;
    QAbstractButton *m_more;
    QLabel *m_value;
};

// The floating panel at the bottom of the teleprompter: progress and time, then close, start
// over, play/pause, speed, size, mirror and countdown (in two rows below 560 pixels). It fades
// out while the text runs and comes back when the pointer enters it.
class TeleprompterControls : public QWidget
{
    Q_OBJECT

public:
    TeleprompterControls(TeleprompterPlayback *playback, qint64 wordCount, std::function<void()> onClose,
                         QWidget *parent = nullptr);

    bool isCompact() const { return m_compact; }
    // Lays the controls out for the screen's width.
    void setScreenWidth(int width);
    QString timeText() const;
    ControlButton *playButton() const { return m_play; }
    ControlButton *mirrorButton() const { return m_mirror; }
    ControlButton *countdownButton() const { return m_countdown; }
    ControlButton *closeButton() const { return m_close; }
    ControlButton *restartButton() const { return m_restart; }
    PrompterStepper *speedStepper() const { return m_speed; }
    PrompterStepper *sizeStepper() const { return m_size; }
    // Whether the panel shows (its opacity's target).
    bool isShown() const { return m_shown; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;

private:
    void refresh();
    void arrange();

    QPointer<TeleprompterPlayback> m_playback;
    qint64 m_words;
    bool m_compact = false;
    bool m_shown = true;
    QWidget *m_progress;
    QLabel *m_time;
    ControlButton *m_close;
    ControlButton *m_restart;
    ControlButton *m_play;
    ControlButton *m_mirror;
    ControlButton *m_countdown;
    PrompterStepper *m_speed;
    PrompterStepper *m_size;
    QVBoxLayout *m_rows;
    QGraphicsOpacityEffect *m_opacity;
    QPropertyAnimation *m_fade;
};
