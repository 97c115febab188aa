#include "Platform/HumanVerificationEngine/TurnstileSolver.h"

#include "Platform/HumanVerificationEngine/EngineSandbox.h"

#include <QApplication>
#include <QCoro/QCoroSignal>
#include <QFile>
#include <QWebChannel>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineSettings>
#include <QWebEngineUrlRequestInfo>
#include <QWebEngineUrlRequestInterceptor>
#include <QWebEngineView>

#include <algorithm>

namespace {

// The page's messages arrive here from the relay script; only the main frame has that script.
class Bridge : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;
    Q_INVOKABLE void receive(const QVariant &body) { emit received(body); }

signals:
    void received(const QVariant &body);
};

// Only the web may be fetched: no local files, no resources of the application.
class WebOnly : public QWebEngineUrlRequestInterceptor
{
public:
    using QWebEngineUrlRequestInterceptor::QWebEngineUrlRequestInterceptor;
    void interceptRequest(QWebEngineUrlRequestInfo &info) override
    {
        const QString scheme = info.requestUrl().scheme();
        if (scheme != QLatin1String("http") && scheme != QLatin1String("https") && scheme != QLatin1String("data")
            && scheme != QLatin1String("blob"))
            info.block(true);
    }
};

// The page may load once, and its frames may load web pages; it opens no windows and never
// navigates its main frame away.
class HiddenPage : public QWebEnginePage
{
public:
    using QWebEnginePage::QWebEnginePage;

protected:
    QWebEnginePage *createWindow(WebWindowType) override { return nullptr; }
    bool acceptNavigationRequest(const QUrl &url, NavigationType type, bool isMainFrame) override
    {
        if (isMainFrame) {
            const bool first = !m_loaded;
            m_loaded = true;
            return first && type != NavigationTypeLinkClicked;
        }
        return url.scheme() == QLatin1String("https") || url.scheme() == QLatin1String("http")
            || url.scheme() == QLatin1String("about");
    }

private:
    bool m_loaded = false;
};

// Runs in the main frame's isolated world, where the page's own scripts cannot reach the bridge:
// it forwards messages that the page posts to itself (not those of sub-frames), strings only.
const char relayScript[] = R"JS(
(function () {
  var queue = [];
  var bridge = null;
  function forward(body) { if (bridge) { bridge.receive(body); } else { queue.push(body); } }
  window.addEventListener("message", function (event) {
    if (event.source !== window) { return; }
    var data = event.data;
    if (!data || typeof data !== "object" || !data.olvarTurnstile || typeof data.olvarTurnstile !== "object") { return; }
    var o = data.olvarTurnstile;
    var body = {};
    if (typeof o.token === "string") { body.token = o.token; }
    if ("error" in o) { body.error = (typeof o.error === "string") ? o.error : null; }
    forward(body);
  });
  new QWebChannel(qt.webChannelTransport, function (channel) {
    bridge = channel.objects.turnstile;
    while (queue.length) { bridge.receive(queue.shift()); }
  });
})();
)JS";

// The channel's client library and the relay, read once per process.
const QString &relaySource()
{
    static const QString source = [] {
        QFile file(QStringLiteral(":/qtwebchannel/qwebchannel.js"));
        const QString library = file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
        return library + QString::fromUtf8(relayScript);
    }();
    return source;
}

QWidget *hostWindow()
{
    if (QWidget *active = QApplication::activeWindow())
        return active;
    const QList<QWidget *> windows = QApplication::topLevelWidgets();
    for (QWidget *window : windows) {
        if (window->isVisible())
            return window;
    }
    return nullptr;
}

} // namespace

TurnstileSolver::TurnstileSolver(TurnstilePage page, QObject *parent)
    : QObject(parent)
    , m_page(std::move(page))
{
    m_timeout.setSingleShot(true);
    m_timeout.setTimerType(Qt::PreciseTimer);
    connect(&m_timeout, &QTimer::timeout, this, [this] { finish(TurnstileError::timeout()); });
}

TurnstileSolver::~TurnstileSolver()
{
    delete m_view.data();
    delete m_profile;
}

QWebEngineView *TurnstileSolver::webView() const
{
    return m_view;
}

QCoro::Task<QString> TurnstileSolver::solve(double timeoutSeconds)
{
    // One solve at a time: a second caller is refused at once, and the first keeps waiting.
    if (m_running)
        throw TurnstileError::failed(QStringLiteral("a verification is already running"));
    if (EngineSandbox::wouldEndThisProcess())
        throw TurnstileError::failed(QStringLiteral("the web engine cannot start as root with its sandbox on"));
    m_result.reset();
    start(timeoutSeconds);
    co_await qCoro(this, &TurnstileSolver::settled);
    const TurnstileMessage::Result result = *m_result;
    m_result.reset();
    if (const auto *error = std::get_if<TurnstileError>(&result))
        throw *error;
    co_return std::get<QString>(result);
}

void TurnstileSolver::start(double timeoutSeconds)
{
    m_running = true;
    // A profile without a storage name keeps nothing on disk: no cookies, cache or storage outlive
    // the solve.
    m_profile = new QWebEngineProfile();
    m_profile->setUrlRequestInterceptor(new WebOnly(m_profile));
    QWidget *window = hostWindow();
    m_view = new QWebEngineView(window);
    // The page goes with its view; the profile outlives both.
    auto *page = new HiddenPage(m_profile, m_view);
    QWebEngineSettings *settings = page->settings();
    settings->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
    settings->setAttribute(QWebEngineSettings::JavascriptCanAccessClipboard, false);
    settings->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, false);
    settings->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
    settings->setAttribute(QWebEngineSettings::LocalStorageEnabled, false);
    settings->setAttribute(QWebEngineSettings::PluginsEnabled, false);
    settings->setAttribute(QWebEngineSettings::FullScreenSupportEnabled, false);
    settings->setAttribute(QWebEngineSettings::ScreenCaptureEnabled, false);
    settings->setAttribute(QWebEngineSettings::PdfViewerEnabled, false);

    auto *channel = new QWebChannel(page);
    auto *bridge = new Bridge(channel);
    channel->registerObject(QStringLiteral("turnstile"), bridge);
    page->setWebChannel(channel, QWebEngineScript::ApplicationWorld);
    QWebEngineScript relay;
    relay.setName(QStringLiteral("olvar-turnstile-relay"));
    relay.setWorldId(QWebEngineScript::ApplicationWorld);
    relay.setInjectionPoint(QWebEngineScript::DocumentCreation);
    relay.setRunsOnSubFrames(false);
    relay.setSourceCode(relaySource());
    page->scripts().insert(relay);

    QPointer<TurnstileSolver> self(this);
    connect(bridge, &Bridge::received, this, [self](const QVariant &body) {
        if (!self)
            return;
        if (std::optional<TurnstileMessage::Result> result = TurnstileMessage::accept(body))
            self->finish(std::move(*result));
    });

    m_view->setPage(page);
    m_view->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_view->setFocusPolicy(Qt::NoFocus);
    m_view->setGeometry(0, 0, 1, 1);
    if (window)
        m_view->show();
    page->setHtml(m_page.html(), m_page.baseURL);
    m_timeout.start(std::max(0, int(timeoutSeconds * 1000)));
}

void TurnstileSolver::finish(TurnstileMessage::Result result)
{
    if (!m_running)
        return;
    m_running = false;
    m_timeout.stop();
    m_result = std::move(result);
    // The view goes at once from the window; the engine objects are released once control is back
    // in the event loop, never from inside one of their own signals.
    if (m_view) {
        m_view->hide();
        m_view->setParent(nullptr);
        QWebEngineView *view = m_view;
        m_view = nullptr;
        QWebEngineProfile *profile = m_profile;
        m_profile = nullptr;
        // The page belongs to the view; the profile must outlive it.
        QObject::connect(view, &QObject::destroyed, profile, &QObject::deleteLater);
        view->deleteLater();
    }
    emit settled();
}

#include "TurnstileSolver.moc"
