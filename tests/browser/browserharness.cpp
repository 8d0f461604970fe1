/*
 * Hosts the browser screen in a real window and a real web engine, and answers it from a recording
 * HTTP server. The constructor must run first: it installs a process-wide log handler, points the
 * QML singletons at this harness's profile, output and session, and starts the engine's test
 * support. openScreen then loads QML and waits for the first page; load, run and evaluate drive
 * the page, and closeScreen discards the engine. Every wait goes through waitUntil, which polls
 * the condition in a nested event loop.
 */
#include "browserharness.h"

#include <QEventLoop>
#include <QMutex>
#include <QMutexLocker>
#include <QQmlComponent>
#include <QTimer>

using namespace Qt::StringLiterals;

namespace {

// Shared by every harness in the process and guarded by the mutex, because the message handler may
// be called from any thread.
QStringList capturedLog;
QMutex capturedLogMutex;
QtMessageHandler previousHandler = nullptr;

// Keeps only messages in the browser's log category, but passes every message on to the handler
// installed before it, so normal output continues.
void captureMessage(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (context.category && QByteArrayView(context.category) == "zemvista.browser") {
        QMutexLocker lock(&capturedLogMutex);
        capturedLog.append(message);
    }
    if (previousHandler)
        previousHandler(type, context, message);
}

// The page's answer comes back through a callback. `answered` is bumped on each answer, so the
// caller can see that a new answer arrived even when its value equals the last one.
const QString defaultRoot =
    uR"(
import QtQuick
import QtQuick.Controls
import Zemvista.Browser

ApplicationWindow {
    width: 1000
    height: 700
    visible: true
    property int answered: 0
    property var answer
    function evaluate(expression) {
        const view = browser.webView;
        view.runJavaScript(expression, (value) => { answer = value; answered += 1; });
    }
    BrowserScreen {
        id: browser
        anchors.fill: parent
    }
}
)"_s;

}  // namespace

// The server listens from its construction on, before the profile that needs its port.
BrowserHarness::BrowserHarness(RecordingHttpServer::Handler handler)
    : m_profile(webOrigin(), apiHostOrigin() + u"/megsiswebapi.v3.1/api/"_s, m_storage.path())
{
    // The handler is installed only while previousHandler is still null, so a later harness does
    // not wrap it a second time.
    if (!previousHandler)
        previousHandler = qInstallMessageHandler(captureMessage);
    m_server.setHandler(std::move(handler));
    // The QML singletons read these pointers, so screens must not outlive this harness.
    BrowserProfileForeign::instance = &m_profile;
    FileOutputForeign::instance = &m_output;
    SessionControllerForeign::instance = &m_session;
    QQuickStyle::setStyle(u"Material"_s);
    WebEngineTesting::start();
}

QString BrowserHarness::webOrigin() const
{
    return u"http://localhost:%1"_s.arg(m_server.port());
}

QString BrowserHarness::apiHostOrigin() const
{
    return u"http://127.0.0.1:%1"_s.arg(m_server.port());
}

QString BrowserHarness::otherOrigin() const
{
    return u"http://%1:%2"_s.arg(QLatin1String(otherHost)).arg(m_server.port());
}

// Fails if the QML does not load, if its root is not a window, or if the window is not exposed
// within the default wait. It then allows 15 s for the first page.
bool BrowserHarness::openScreen(const QString &rootQml)
{
    closeScreen();
    m_engine = std::make_unique<QQmlApplicationEngine>();
    m_engine->addImportPath(u"qrc:/"_s);
    m_engine->loadData((rootQml.isEmpty() ? defaultRoot : rootQml).toUtf8());
    if (m_engine->rootObjects().isEmpty())
        return false;
    m_window = qobject_cast<QQuickWindow *>(m_engine->rootObjects().first());
    if (!m_window || !waitUntil([this] { return m_window->isExposed(); }))
        return false;
    return waitUntil(
        [this] { return controller() && controller()->status() == AppStatus::pageReady(); }, 15000);
}

void BrowserHarness::closeScreen()
{
    // Destroying the engine destroys the window, so m_window is cleared to avoid keeping a
    // dangling pointer.
    m_engine.reset();
    m_window = nullptr;
}

QQuickItem *BrowserHarness::screen() const
{
    return m_window ? m_window->findChild<QQuickItem *>(u"browserScreen"_s) : nullptr;
}

BrowserController *BrowserHarness::controller() const
{
    QQuickItem *found = screen();
    return found ? found->property("controller").value<BrowserController *>() : nullptr;
}

QObject *BrowserHarness::webView() const
{
    QQuickItem *found = screen();
    return found ? found->property("webView").value<QObject *>() : nullptr;
}

// Waiting for pageReady alone could return at once, because the previous page already left that
// status. The load must first pass through Loading, and it must end on the requested URL, so a
// redirect elsewhere makes load fail.
bool BrowserHarness::load(const QString &url)
{
    BrowserController *browser = controller();
    if (!browser)
        return false;
    // The page counts as loaded once its own load has started and ended.
    bool started = false;
    bool loaded = false;
    const QMetaObject::Connection watch =
        QObject::connect(browser, &BrowserController::statusChanged, browser, [&] {
            if (browser->status().kind == AppStatusKind::Loading)
                started = true;
            else if (started && browser->status() == AppStatus::pageReady())
                loaded = true;
        });
    browser->openInThisView(QUrl(url));
    const bool done = waitUntil([&] { return loaded && browser->pageUrl() == QUrl(url); }, 15000);
    // The lambda captures locals by reference, so it must be disconnected before they go out of
    // scope.
    QObject::disconnect(watch);
    return done;
}

void BrowserHarness::run(const QString &script)
{
    // Does not wait for the script or its value.
    QMetaObject::invokeMethod(webView(), "runJavaScript", Q_ARG(QString, script));
}

// Needs an open screen. Gives an invalid QVariant if no answer arrives within 5 s.
QVariant BrowserHarness::evaluate(const QString &expression)
{
    const int before = m_window->property("answered").toInt();
    QMetaObject::invokeMethod(m_window, "evaluate", Q_ARG(QVariant, expression));
    if (!waitUntil([&] { return m_window->property("answered").toInt() > before; }, 5000))
        return {};
    return m_window->property("answer");
}

// Checks once before looping, then every 20 ms until the condition holds or the timeout fires. The
// final check decides the result, so a condition that becomes true at the last moment still
// counts.
bool BrowserHarness::waitUntil(const std::function<bool()> &done, int timeoutMs)
{
    if (done())
        return true;
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (done())
            loop.quit();
    });
    poll.start(20);
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    loop.exec();
    return done();
}

void BrowserHarness::pause(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// Requests without a User-Agent header are left out.
QList<RecordedHttpRequest> BrowserHarness::nativeRequests() const
{
    QList<RecordedHttpRequest> native;
    for (const RecordedHttpRequest &request : m_server.requests()) {
        if (request.header("User-Agent").value_or(QByteArray()).contains("Windows NT"))
            native.append(request);
    }
    return native;
}

// Gives a copy taken under the lock, so the caller can read it while messages keep arriving.
QStringList BrowserHarness::log()
{
    QMutexLocker lock(&capturedLogMutex);
    return capturedLog;
}

bool BrowserHarness::logContains(const QString &text)
{
    const QStringList lines = log();
    return std::any_of(lines.cbegin(), lines.cend(),
                       [&text](const QString &line) { return line.contains(text); });
}

void BrowserHarness::clearLog()
{
    QMutexLocker lock(&capturedLogMutex);
    capturedLog.clear();
}
