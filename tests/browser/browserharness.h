// The browser screen in a window of its own, in the real web engine, against a loopback
// server that plays the land registry: its web origin is http://localhost:PORT and its API
// base http://127.0.0.1:PORT/megsiswebapi.v3.1/api/, two host names of one server, as the
// land registry's two sites are two hosts (with one name, every page would count as the API).
// The engine also reaches the server as elsewhere.localhost (the engine resolves every
// *.localhost name to the loopback address), a host that is not the land registry's. What reaches
// the program's side is seen at the server: the program fetches with a desktop browser's user
// agent, the web view with the mobile one.
#pragma once

#include "testsavedialog.h"

#include <appstatus.h>
#include <backendclient.h>
#include <browsercontroller.h>
#include <browserprofile.h>
#include <fileoutput.h>
#include <memorysecurestore.h>
#include <recordinghttpserver.h>
#include <services/qmlsingletons.h>
#include <webenginetesting.h>

#include <QNetworkAccessManager>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <memory>

// QTRY_COMPARE and QTRY_VERIFY for the web engine: waiting by QTest::qWait() starves the
// engine's work on this thread, so that every page takes seconds; these wait in an event loop.
#define WAIT_COMPARE(actual, expected, ...) \
    do {                                    \
        BrowserHarness::waitUntil([&] {     \
            return (actual) == (expected);  \
        } __VA_OPT__(, ) __VA_ARGS__);      \
        QCOMPARE(actual, expected);         \
    } while (false)
#define WAIT_VERIFY(condition, ...)     \
    do {                                \
        BrowserHarness::waitUntil([&] { \
            return bool(condition);     \
        } __VA_OPT__(, ) __VA_ARGS__);  \
        QVERIFY(condition);             \
    } while (false)

class BrowserHarness
{
public:
    static constexpr const char *otherHost = "elsewhere.localhost";

    // From the test's initMain().
    static void initialize()
    {
        BrowserProfile::setEngineLanguage();
        WebEngineTesting::initialize();
    }

    explicit BrowserHarness(RecordingHttpServer::Handler handler);

    [[nodiscard]] RecordingHttpServer &server() { return m_server; }
    [[nodiscard]] TestSaveDialog &saveDialog() { return m_dialog; }
    [[nodiscard]] BrowserProfile &profile() { return m_profile; }
    [[nodiscard]] QString folder() const { return m_folder.path(); }

    [[nodiscard]] QString webOrigin() const;
    [[nodiscard]] QString apiHostOrigin() const;
    [[nodiscard]] QString otherOrigin() const;

    // A new screen, as entering browser mode makes one; waits for its first page.
    bool openScreen(const QString &rootQml = {});
    void closeScreen();
    [[nodiscard]] QQuickWindow *window() const { return m_window; }
    [[nodiscard]] QQuickItem *screen() const;
    [[nodiscard]] BrowserController *controller() const;
    [[nodiscard]] QObject *webView() const;
    [[nodiscard]] QQmlApplicationEngine *engine() const { return m_engine.get(); }

    // Loads an address in the view and waits until the page has loaded.
    bool load(const QString &url);
    void run(const QString &script);
    // The script's value (an expression), once the page has answered.
    [[nodiscard]] QVariant evaluate(const QString &expression);

    // Runs the event loop until done() holds or the time is up; gives done().
    static bool waitUntil(const std::function<bool()> &done, int timeoutMs = 10000);
    static void pause(int ms);

    // Requests that the program made itself, not the web view.
    [[nodiscard]] QList<RecordedHttpRequest> nativeRequests() const;
    // Log lines of browser mode since the last clearLog().
    [[nodiscard]] static QStringList log();
    [[nodiscard]] static bool logContains(const QString &text);
    static void clearLog();

private:
    RecordingHttpServer m_server;
    QTemporaryDir m_folder;
    QTemporaryDir m_storage;
    TestSaveDialog m_dialog{m_folder.path()};
    FileOutput m_output{&m_dialog};
    BrowserProfile m_profile;
    // The app bar's account tile reads the session; nobody is signed in here.
    QNetworkAccessManager m_backendNetwork;
    BackendClient m_backend{QStringLiteral("http://127.0.0.1:9"), &m_backendNetwork};
    MemorySecureStore m_secureStore;
    SessionController m_session{&m_backend, &m_secureStore};
    std::unique_ptr<QQmlApplicationEngine> m_engine;
    QQuickWindow *m_window = nullptr;
};
