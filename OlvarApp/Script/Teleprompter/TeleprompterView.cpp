/*
 * Builds the reading window from a script's HTML and routes its input to one shared playback
 * object. The HTML is cut into blocks once, during construction; the stage keeps the blocks, and
 * the controls get only their word count. Keys and taps become playback actions and then reveal
 * the controls. The close action, the controls' callback, reject() and closeEvent() all lead to
 * finish(), which does its work once: it stops the playback, releases the screen saver, calls the
 * owner's callback and closes the window.
 */
#include "OlvarApp/Script/Teleprompter/TeleprompterView.h"

#include "OlvarApp/Script/Teleprompter/TeleprompterControls.h"
#include "OlvarApp/Script/Teleprompter/TeleprompterStage.h"
#include "Platform/ScreenSaver/ScreenSaverInhibitor.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLayout>
#include <QScreen>
#include <QWindow>

namespace {

// The teleprompter's own look, whatever the appearance: white on black.
QPalette darkPalette()
{
    QPalette palette;
    // All three groups get the same colours, so the look does not change when the window loses
    // focus or is disabled.
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        palette.setColor(group, QPalette::Window, Qt::black);
        palette.setColor(group, QPalette::Base, Qt::black);
        palette.setColor(group, QPalette::WindowText, Qt::white);
        palette.setColor(group, QPalette::Text, Qt::white);
        palette.setColor(group, QPalette::ButtonText, Qt::white);
        palette.setColor(group, QPalette::Button, QColor(0x1B, 0x1B, 0x1D));
        palette.setColor(group, QPalette::ToolTipBase, QColor(0x1B, 0x1B, 0x1D));
        palette.setColor(group, QPalette::ToolTipText, Qt::white);
    }
    return palette;
}

// The name TeleprompterRules::action knows the key by.
QString keyName(const QKeyEvent &event)
{
    switch (event.key()) {
    case Qt::Key_Up:
        return QStringLiteral("up");
    case Qt::Key_Down:
        return QStringLiteral("down");
    case Qt::Key_Left:
        return QStringLiteral("left");
    case Qt::Key_Right:
        return QStringLiteral("right");
    case Qt::Key_Home:
        return QStringLiteral("home");
    case Qt::Key_Escape:
        return QStringLiteral("escape");
    case Qt::Key_Space:
        return QStringLiteral(" ");
    default:
        // Other keys go by the character they type, so Shift and the keyboard layout have already
        // had their effect on the name.
        return event.text();
    }
}

} // namespace

TeleprompterView::TeleprompterView(QString html, QString title, std::function<void()> onClose, QWidget *parent)
    : TeleprompterView(std::move(html), std::move(title), std::move(onClose), Environment{}, parent)
{
}

// The initialisers rely on the order in which the header declares the members: the stage takes the
// playback, and the controls take their word count from the stage. Moving a declaration would read
// a pointer before it is set. An inhibitor passed in is not reparented and must outlive the view,
// whose destructor still calls it.
TeleprompterView::TeleprompterView(QString html, QString title, std::function<void()> onClose,
                                   Environment environment, QWidget *parent)
    : QDialog(parent)
    , m_onClose(std::move(onClose))
    , m_playback(new TeleprompterPlayback(environment.timing, environment.settings, this))
    , m_stage(new TeleprompterStage(m_playback, TeleprompterRules::blocks(html), this))
    , m_controls(new TeleprompterControls(m_playback, TeleprompterRules::wordCount(m_stage->blocks()),
                                          [this] { finish(); }, this))
    , m_inhibitor(environment.inhibitor ? environment.inhibitor
                                        : new ScreenSaverInhibitor(QGuiApplication::applicationDisplayName(), this))
{
    setObjectName(QStringLiteral("teleprompter"));
    setWindowTitle(title.isEmpty() ? QStringLiteral("Teleprompter") : title);
    setAccessibleName(QStringLiteral("Teleprompter"));
    setPalette(darkPalette());
    setAutoFillBackground(true);
    setMinimumSize(760, 540);
    resize(1200, 820);
    setFocusPolicy(Qt::StrongFocus);
    connect(m_stage, &TeleprompterStage::tapped, this, &TeleprompterView::handleTap);
    connect(m_playback, &TeleprompterPlayback::runningChanged, this, [this](bool running) {
        m_inhibitor->setWanted(running, QStringLiteral("Reading a script on the teleprompter"));
    });
}

// Covers a view deleted without having been closed. The child objects still exist here, because
// QObject deletes them after this body; the owner's callback is not called.
TeleprompterView::~TeleprompterView()
{
    m_playback->stop();
    m_inhibitor->setWanted(false);
}

const QList<PrompterBlock> &TeleprompterView::blocks() const
{
    return m_stage->blocks();
}

void TeleprompterView::present(QWidget *host)
{
    QScreen *screen = host && host->screen() ? host->screen() : QGuiApplication::primaryScreen();
    if (screen) {
        // The window is moved to the host's screen before it goes full screen, since it fills
        // whichever screen it is on.
        setScreen(screen);
        setGeometry(screen->geometry());
    }
    showFullScreen();
    activateWindow();
    setFocus();
}

void TeleprompterView::toggleFullScreen()
{
    if (isFullScreen()) {
        showNormal();
        // present() gave the window the whole screen's geometry, so without this resize leaving
        // full screen could bring back a window just as large.
        resize(1200, 820);
    } else {
        showFullScreen();
    }
}

void TeleprompterView::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    setFocus();
}

void TeleprompterView::resizeEvent(QResizeEvent *event)
{
    QDialog::resizeEvent(event);
    m_stage->setGeometry(rect());
    placeControls();
}

// The width must be passed on and the layout activated before sizeHint() is read, because the
// number of rows decides the panel's height. In a window 1200 wide the panel is 720 wide and
// starts at x = 240, with 12 left free below it.
void TeleprompterView::placeControls()
{
    m_controls->setScreenWidth(width());
    m_controls->layout()->activate(); // one row of controls or two
    const int panelWidth = std::min(720, width() - 24);
    const int panelHeight = m_controls->sizeHint().height();
    m_controls->setGeometry((width() - panelWidth) / 2, height() - 12 - panelHeight, panelWidth, panelHeight);
    m_controls->raise();
}

bool TeleprompterView::handleKey(QKeyEvent *event)
{
    // Shortcuts of the rest of the application pass through; Shift only changes the character,
    // and the keypad's + and − are keys like any other.
    if (event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
        return false;
    if (event->key() == Qt::Key_F11) {
        toggleFullScreen();
        return true;
    }
    // A key the rules do not know returns false with nothing changed, and keyPressEvent() then
    // ignores the event so that it can travel on.
    const std::optional<TeleprompterRules::Action> action = TeleprompterRules::action(keyName(*event));
    if (!action)
        return false;
    if (*action == TeleprompterRules::Action::Close) {
        finish();
        return true;
    }
    m_playback->perform(*action);
    m_playback->revealControls();
    return true;
}

void TeleprompterView::handleTap()
{
    m_playback->togglePlayback();
    m_playback->revealControls();
}

void TeleprompterView::keyPressEvent(QKeyEvent *event)
{
    if (handleKey(event))
        event->accept();
    else
        event->ignore();
}

void TeleprompterView::reject()
{
    finish();
}

void TeleprompterView::closeEvent(QCloseEvent *event)
{
    finish();
    event->accept();
}

// m_closed is set before anything else because close() delivers a close event whose handler calls
// finish() again; that second call returns at once. The callback runs before close() and so must
// not delete the view directly.
void TeleprompterView::finish()
{
    if (m_closed)
        return;
    m_closed = true;
    m_playback->stop();
    m_inhibitor->setWanted(false);
    if (m_onClose)
        m_onClose();
    QWidget::close();
}
