#pragma once

#include "OlvarApp/Script/Teleprompter/TeleprompterPlayback.h"
#include "OlvarCore/Teleprompter/PrompterBlock.h"

#include <QDialog>

#include <functional>

class QKeyEvent;
class ScreenSaverInhibitor;
class TeleprompterControls;
class TeleprompterStage;

// The teleprompter: the script large and white on black, scrolling up past a reading line, full
// screen on the window's screen (F11 toggles a window). It keeps its own dark look in either
// appearance, and keeps the screen awake while it plays or counts down. Every key goes to the
// screen itself: no child takes the keyboard. Escape, the close button and closing the window all
// end it the same way, through `onClose`.
class TeleprompterView : public QDialog
{
    Q_OBJECT

public:
    struct Environment
    {
        TeleprompterPlayback::Timing timing;
        QSettings *settings = nullptr; // the application's when null
        ScreenSaverInhibitor *inhibitor = nullptr; // the session bus's when null
    };

    TeleprompterView(QString html, QString title, std::function<void()> onClose, QWidget *parent = nullptr);
    TeleprompterView(QString html, QString title, std::function<void()> onClose, Environment environment,
                     QWidget *parent = nullptr);
    ~TeleprompterView() override;

    TeleprompterPlayback *playback() const { return m_playback; }
    TeleprompterStage *stage() const { return m_stage; }
    TeleprompterControls *controls() const { return m_controls; }
    const QList<PrompterBlock> &blocks() const;

    // Opens full screen on the screen of `host` (or the primary one).
    void present(QWidget *host);
    void toggleFullScreen();
    // A key press: handled or not (modified keys go on to the rest of the application).
    bool handleKey(QKeyEvent *event);
    void handleTap();

    void reject() override;

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void finish();
    void placeControls();

    std::function<void()> m_onClose;
    TeleprompterPlayback *m_playback;
    TeleprompterStage *m_stage;
    TeleprompterControls *m_controls;
    ScreenSaverInhibitor *m_inhibitor;
    bool m_closed = false;
};
