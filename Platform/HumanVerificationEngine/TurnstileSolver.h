#pragma once

#include "Platform/HumanVerification/HumanVerifier.h"
#include "Platform/HumanVerification/TurnstileMessage.h"
#include "Platform/HumanVerification/TurnstilePage.h"

#include <QObject>
#include <QPointer>
#include <QTimer>

#include <optional>

class QWebEngineProfile;
class QWebEngineView;

// Runs the verification widget in an almost invisible, off-the-record web view inside the
// application's window and waits for its token. The page reaches the application only through a
// bridge that lives in the main frame's isolated script world; it cannot open windows, and
// requests for local files are refused.
class TurnstileSolver : public QObject, public HumanVerifier
{
    Q_OBJECT

public:
    explicit TurnstileSolver(TurnstilePage page, QObject *parent = nullptr);
    ~TurnstileSolver() override;

    QCoro::Task<QString> solve(double timeoutSeconds) override;

    // The web view of a running solve; none before and after.
    QWebEngineView *webView() const;
    bool isRunning() const { return m_running; }

signals:
    void settled();

private:
    void start(double timeoutSeconds);
    void finish(TurnstileMessage::Result result);

    TurnstilePage m_page;
    bool m_running = false;
    std::optional<TurnstileMessage::Result> m_result;
    QPointer<QWebEngineView> m_view;
    QWebEngineProfile *m_profile = nullptr;
    QTimer m_timeout;
};
