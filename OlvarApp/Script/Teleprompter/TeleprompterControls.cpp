/*
 * Builds the teleprompter's control panel and keeps it in step with the playback object. Clicks go
 * to the playback, whose changed signal runs refresh(), and that reads the state back into the
 * buttons, steppers, progress bar and time. The widgets are created once in the constructor, and
 * arrange() only redistributes them between one and two rows. The panel appears and disappears
 * through an opacity animation, not by being hidden.
 */
#include "OlvarApp/Script/Teleprompter/TeleprompterControls.h"

#include "OlvarApp/Script/Teleprompter/TeleprompterPlayback.h"
#include "OlvarApp/Script/Teleprompter/PrompterLayout.h"
#include "OlvarUI/Components/PlainLabel.h"
#include "OlvarUI/Theme/Fonts.h"
#include "OlvarUI/Theme/Symbols.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPropertyAnimation>
#include <QVBoxLayout>

namespace {

// A screen 559 wide gets the two-row arrangement, one of 560 the single row.
constexpr int compactBelow = 560;

// Changes only the role a label draws its text with, on a copy of its palette, so the other
// colours stay as they were.
void textColour(QLabel *label, const QColor &color)
{
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
}

// A − or + of a stepper: the symbol in white, faded while disabled.
class StepButton : public QAbstractButton
{
public:
    StepButton(const QString &symbol, const QString &name, QWidget *parent)
        : QAbstractButton(parent)
        , m_symbol(symbol)
    {
        // Clicking takes no keyboard focus, so key presses keep going to the widget that had it.
        setFocusPolicy(Qt::NoFocus);
        setAccessibleName(name);
        setToolTip(name);
        setFixedSize(36, 44);
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF box(QPointF(0, 0), QSizeF(15, 15));
        // Moving the box by the difference of the two centres centres it: in a 36 by 44 button the
        // 15 by 15 symbol starts at (10.5, 14.5).
        Symbols::paint(p, box.translated(QRectF(rect()).center() - box.center()), m_symbol,
                       PrompterLayout::white(isEnabled() ? (isDown() ? 0.6 : 1.0) : 0.3));
    }

private:
    QString m_symbol;
};

// The panel's progress: a faint track with the read part in yellow.
class ProgressBar : public QWidget
{
public:
    explicit ProgressBar(QWidget *parent)
        : QWidget(parent)
    {
        setFixedHeight(3);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }
    void setFraction(qreal fraction)
    {
        // refresh() passes the fraction on at each change signal, including those about something
        // else, so an equal value must not cost a repaint.
        if (fraction == m_fraction)
            return;
        m_fraction = fraction;
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(PrompterLayout::white(0.15));
        p.drawRoundedRect(QRectF(rect()), 1.5, 1.5);
        if (m_fraction > 0) {
            QColor yellow = PrompterLayout::highlight();
            yellow.setAlphaF(0.8f);
            p.setBrush(yellow);
            // Expects a fraction from 0 to 1, as nothing is clamped here: 0.25 of a 200 wide track
            // paints 50.
            p.drawRoundedRect(QRectF(0, 0, width() * m_fraction, height()), 1.5, 1.5);
        }
    }

private:
    qreal m_fraction = 0;
};

} // namespace

ControlButton::ControlButton(const QString &symbol, const QString &label, QWidget *parent)
    : QAbstractButton(parent)
    , m_symbol(symbol)
{
    setFocusPolicy(Qt::NoFocus);
    setAccessibleName(label);
    setToolTip(label);
    setCursor(Qt::PointingHandCursor);
    setFixedSize(sizeHint());
}

QSize ControlButton::sizeHint() const
{
    return m_primary ? QSize(52, 52) : QSize(44, 44);
}

void ControlButton::setActive(bool active)
{
    if (active == m_active)
        return;
    m_active = active;
    update();
}

void ControlButton::setSymbol(const QString &symbol)
{
    if (symbol == m_symbol)
        return;
    m_symbol = symbol;
    update();
}

void ControlButton::setPrimary(bool primary)
{
    m_primary = primary;
    // The constructor fixed the size for the button as it was then, so the new hint has to be
    // applied again.
    setFixedSize(sizeHint());
    update();
}

void ControlButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Primary wins over active: a primary button stays white whatever setActive() was given.
    QColor fill = m_primary ? QColor(Qt::white) : m_active ? PrompterLayout::highlight() : PrompterLayout::white(0.12);
    if (isDown())
        fill = fill.darker(115);
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawEllipse(QRectF(rect()));
    const qreal side = m_primary ? 20 : 15;
    const QRectF box(QPointF(0, 0), QSizeF(side, side));
    // Black ink goes with the two solid fills, white and yellow; the faint white fill over the
    // dark plate needs white ink.
    const QColor ink = m_primary || m_active ? QColor(Qt::black) : QColor(Qt::white);
    Symbols::paint(p, box.translated(QRectF(rect()).center() - box.center()), m_symbol, ink);
}

// Keeps no number of its own: a click only runs the callback, and the text changes when the owner
// calls setValue(). Both callbacks must be set, since calling an empty std::function throws.
PrompterStepper::PrompterStepper(const QString &label, std::function<void()> less, std::function<void()> more,
                                 QWidget *parent)
    : QWidget(parent)
    , m_less(new StepButton(QStringLiteral("minus"), QStringLiteral("Less ") + label.toLower(), this))
    , m_more(new StepButton(QStringLiteral("plus"), QStringLiteral("More ") + label.toLower(), this))
    , m_value(plainLabel(QString(), OFont::subheadline(), this))
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    row->addWidget(m_less);
    auto *middle = new QVBoxLayout;
    middle->setSpacing(0);
    middle->setContentsMargins(0, 0, 0, 0);
    m_value->setAlignment(Qt::AlignCenter);
    // Up to this width a change of digits, such as 9 to 10, does not move the plus button.
    m_value->setMinimumWidth(34);
    textColour(m_value, Qt::white);
    QLabel *caption = plainLabel(label, OFont::system(9, QFont::Medium), this);
    caption->setAlignment(Qt::AlignCenter);
    textColour(caption, PrompterLayout::white(0.6));
    // Equal stretches above and below keep the value and its caption together at mid-height beside
    // the taller buttons.
    middle->addStretch(1);
    middle->addWidget(m_value);
    middle->addWidget(caption);
    middle->addStretch(1);
    row->addLayout(middle);
    row->addWidget(m_more);
    connect(m_less, &QAbstractButton::clicked, this, [less] { less(); });
    connect(m_more, &QAbstractButton::clicked, this, [more] { more(); });
}

// The caller decides where the range ends; a disabled button sends no click, so its callback
// cannot step past that end.
void PrompterStepper::setValue(const QString &value, bool lessDisabled, bool moreDisabled)
{
    m_value->setText(value);
    m_less->setEnabled(!lessDisabled);
    m_more->setEnabled(!moreDisabled);
}

QString PrompterStepper::value() const
{
    return m_value->text();
}

void PrompterStepper::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(PrompterLayout::white(0.12));
    // A radius of half the height turns the ends into half circles, whatever height the layout
    // gives.
    p.drawRoundedRect(QRectF(rect()), height() / 2.0, height() / 2.0);
}

// The stepper callbacks use the playback pointer as given, without the check refresh() makes, so
// the playback must exist for as long as they can be clicked. Size steps are worked out from the
// current font size at the moment of the click.
TeleprompterControls::TeleprompterControls(TeleprompterPlayback *playback, qint64 wordCount,
                                           std::function<void()> onClose, QWidget *parent)
    : QWidget(parent)
    , m_playback(playback)
    , m_words(wordCount)
    , m_progress(new ProgressBar(this))
    , m_time(plainLabel(QString(), OFont::caption(), this))
    , m_close(new ControlButton(QStringLiteral("xmark"), QStringLiteral("Close (Esc)"), this))
    , m_restart(new ControlButton(QStringLiteral("backward.end.fill"), QStringLiteral("Start over (Home)"), this))
    , m_play(new ControlButton(QStringLiteral("play.fill"), QStringLiteral("Play (Space)"), this))
    , m_mirror(new ControlButton(QStringLiteral("arrow.left.and.right.righttriangle.left.righttriangle.right"),
                                 QStringLiteral("Mirror (M)"), this))
    , m_countdown(new ControlButton(QStringLiteral("timer"), QStringLiteral("3-2-1 countdown before it starts"), this))
    , m_speed(new PrompterStepper(
          QStringLiteral("Speed"), [playback] { playback->stepSpeed(-1); }, [playback] { playback->stepSpeed(1); },
          this))
    , m_size(new PrompterStepper(
          QStringLiteral("Size"),
          [playback] { playback->setFontSize(playback->fontSize() - TeleprompterRules::fontStep); },
          [playback] { playback->setFontSize(playback->fontSize() + TeleprompterRules::fontStep); }, this))
    , m_rows(new QVBoxLayout)
    , m_opacity(new QGraphicsOpacityEffect(this))
    , m_fade(new QPropertyAnimation(m_opacity, "opacity", this))
{
    setObjectName(QStringLiteral("teleprompterControls"));
    setFocusPolicy(Qt::NoFocus);
    setMaximumWidth(720);
    m_play->setPrimary(true);
    // The tip set at construction says Play, and refresh() switches only the symbol and the
    // accessible name, so a tip left here would be wrong while the text runs.
    m_play->setToolTip(QString());
    textColour(m_time, PrompterLayout::white(0.75));

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(16, 12, 16, 12);
    column->setSpacing(10);
    auto *progressRow = new QHBoxLayout;
    progressRow->setSpacing(10);
    progressRow->addWidget(m_progress, 1, Qt::AlignVCenter);
    progressRow->addWidget(m_time);
    column->addLayout(progressRow);
    m_rows->setSpacing(10);
    column->addLayout(m_rows);

    // The panel's buttons act alone: only keys and clicks on the text bring the panel back.
    connect(m_close, &QAbstractButton::clicked, this, [onClose] { onClose(); });
    connect(m_restart, &QAbstractButton::clicked, playback, &TeleprompterPlayback::restart);
    connect(m_play, &QAbstractButton::clicked, playback, &TeleprompterPlayback::togglePlayback);
    connect(m_mirror, &QAbstractButton::clicked, playback, &TeleprompterPlayback::toggleMirror);
    connect(m_countdown, &QAbstractButton::clicked, playback, &TeleprompterPlayback::toggleCountdown);
    connect(playback, &TeleprompterPlayback::changed, this, &TeleprompterControls::refresh);

    // Qt's opacity effect starts at 0.7, so full opacity has to be set explicitly.
    m_opacity->setOpacity(1);
    setGraphicsEffect(m_opacity);
    m_fade->setDuration(300);
    m_fade->setEasingCurve(QEasingCurve::OutCubic);
    // setScreenWidth() arranges only when the compact state changes, so the first arrangement has
    // to be made here.
    arrange();
    refresh();
}

// Takes the screen's width rather than the panel's own, which is capped at 720. Resizes that stay
// on the same side of the limit leave the layout alone.
void TeleprompterControls::setScreenWidth(int width)
{
    const bool compact = width < compactBelow;
    if (compact == m_compact)
        return;
    m_compact = compact;
    arrange();
}

void TeleprompterControls::arrange()
{
    // Deleting a layout item frees the item but not its widget, so the buttons survive as children
    // of the panel and can go into new rows. Each row is emptied first, then deleted itself, being
    // a layout item too.
    while (QLayoutItem *item = m_rows->takeAt(0)) {
        if (QLayout *row = item->layout()) {
            while (QLayoutItem *inner = row->takeAt(0))
                delete inner;
        }
        delete item;
    }
    // A stretch goes before each listed index; an index equal to the number of widgets puts one
    // after the last.
    const auto rowOf = [this](const QList<QWidget *> &widgets, const QList<int> &stretchesBefore) {
        auto *row = new QHBoxLayout;
        row->setSpacing(8);
        for (int i = 0; i < widgets.size(); ++i) {
            if (stretchesBefore.contains(i))
                row->addStretch(1);
            row->addWidget(widgets[i], 0, Qt::AlignVCenter);
        }
        if (stretchesBefore.contains(int(widgets.size())))
            row->addStretch(1);
        m_rows->addLayout(row);
    };
    if (m_compact) {
        // Stretches before indices 2 and 3 isolate the play button. With two 44 wide buttons on
        // either side of it, equal stretches leave it in the middle of the row.
        rowOf({m_close, m_restart, m_play, m_mirror, m_countdown}, {2, 3});
        rowOf({m_speed, m_size}, {1});
    } else {
        // Index 0 and index 7, the number of widgets, put a stretch at both ends, which centres
        // the group.
        rowOf({m_close, m_restart, m_play, m_speed, m_size, m_mirror, m_countdown}, {0, 7});
    }
}

QString TeleprompterControls::timeText() const
{
    return m_time->text();
}

void TeleprompterControls::refresh()
{
    if (!m_playback)
        return;
    const TeleprompterPlayback &playback = *m_playback;
    // The cast holds because the constructor creates this widget as a ProgressBar, a type known
    // only inside this file.
    static_cast<ProgressBar *>(m_progress)->setFraction(playback.progress());
    m_time->setText(playback.timeText(m_words));
    const bool running = playback.isRunning();
    m_play->setSymbol(running ? QStringLiteral("pause.fill") : QStringLiteral("play.fill"));
    m_play->setAccessibleName(running ? QStringLiteral("Pause (Space)") : QStringLiteral("Play (Space)"));
    m_mirror->setActive(playback.settings().mirror);
    m_countdown->setActive(playback.settings().countdown);
    const int speed = playback.settings().speed;
    // At either limit the matching button is disabled, so at the minimum speed only the plus still
    // works.
    m_speed->setValue(QString::number(speed), speed <= TeleprompterRules::speedMin, speed >= TeleprompterRules::speedMax);
    const int size = playback.fontSize();
    m_size->setValue(QString::number(size), size <= TeleprompterRules::fontMin, size >= TeleprompterRules::fontMax);

    // Stopped text keeps the panel up whatever the playback says about the controls; only while
    // running can it fade away.
    const bool shown = playback.controlsVisible() || !running;
    // Without this test each change signal during a fade would start the animation over.
    if (shown != m_shown) {
        m_shown = shown;
        m_fade->stop();
        // Starts from the opacity reached so far, so a fade turned round at 0.4 runs from 0.4 to 1
        // without a jump. Stopping first keeps that value still.
        m_fade->setStartValue(m_opacity->opacity());
        m_fade->setEndValue(shown ? 1.0 : 0.0);
        m_fade->start();
    }
}

void TeleprompterControls::paintEvent(QPaintEvent *)
{
    // A translucent dark plate: the text shows faintly through it.
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(PrompterLayout::white(0.08), 1));
    p.setBrush(QColor::fromRgbF(0.1f, 0.1f, 0.11f, 0.9f));
    // A one pixel pen is centred on its path, so the half pixel inset keeps the whole border
    // inside the widget.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 20, 20);
}

// At opacity 0 the panel still counts as visible to Qt and receives mouse events, so moving the
// pointer onto its place can bring it back.
void TeleprompterControls::enterEvent(QEnterEvent *event)
{
    QWidget::enterEvent(event);
    if (m_playback)
        m_playback->revealControls();
}
