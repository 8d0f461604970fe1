// How much the idle login screen costs: the program's root, signed out, under a real X server
// (Xvfb), its CPU time and frames counted over phases of the same length: shown, shown with
// the backdrop's clock stopped (what the animation costs), minimised and hidden.
//   xvfb-run -a -s "-screen 0 1280x800x24" loginidle [SECONDS]      (bench/login-idle.sh)
#include "services/qmlsingletons.h"
#include "startupsequence.h"

#include <backendclient.h>
#include <foldersavedialog.h>
#include <memorysecurestore.h>

#include <QApplication>
#include <QDir>
#include <QNetworkAccessManager>
#include <QQmlApplicationEngine>
#include <QQmlProperty>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QTextStream>
#include <QTimer>

#include <QCoro/QCoroTimer>

#include <sys/resource.h>

namespace {

double cpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

QCoro::Task<> wait(std::chrono::milliseconds duration)
{
    QTimer timer;
    timer.setSingleShot(true);
    timer.start(duration);
    co_await timer;
}

QObject *findByName(QObject *root, const char *name)
{
    return root->findChild<QObject *>(QLatin1String(name));
}

}  // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QQuickStyle::setStyle(QStringLiteral("Material"));
    const int seconds = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 30;

    // Nobody has signed in before: start-up sends nothing and the login screen comes first.
    TkgmClient tkgmClient(QStringLiteral("http://127.0.0.1:9"),
                          QStringLiteral("http://127.0.0.1:9/megsiswebapi.v3.1/api/"));
    TkgmClientForeign::instance = &tkgmClient;
    FolderSaveDialog saveDialog(QDir::tempPath());
    QNetworkAccessManager network;
    FileOutput fileOutput(&saveDialog);
    FileOutputForeign::instance = &fileOutput;
    BackendClient backend(QStringLiteral("http://127.0.0.1:9"), &network);
    MemorySecureStore store;
    SessionController session(&backend, &store);
    SessionControllerForeign::instance = &session;
    Telemetry telemetry(&backend, &session);
    TelemetryForeign::instance = &telemetry;

    QQmlApplicationEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/"));
    int status = 0;
    auto bench = [&]() -> QCoro::Task<> {
        co_await StartupSequence::desktop(&session).run(
            [&engine] { engine.load(QUrl(QStringLiteral("qrc:/Zemvista/App/AppRoot.qml"))); });
        auto *window = engine.rootObjects().isEmpty()
                           ? nullptr
                           : qobject_cast<QQuickWindow *>(engine.rootObjects().first());
        QObject *backdrop = window ? findByName(window, "loginBackdrop") : nullptr;
        if (!backdrop) {
            QTextStream(stderr) << "the login screen did not appear\n";
            status = 1;
            QCoreApplication::exit(1);
            co_return;
        }
        int frames = 0;
        QObject::connect(window, &QQuickWindow::frameSwapped, window, [&frames] { ++frames; });
        QTextStream out(stdout);
        out << "login screen idle, " << window->width() << "×" << window->height() << ", "
            << seconds << " s per phase\n";
        co_await wait(std::chrono::seconds(3));

        const auto measure = [&](const char *phase) -> QCoro::Task<> {
            frames = 0;
            const double cpuBefore = cpuSeconds();
            co_await wait(std::chrono::seconds(seconds));
            const double cpu = cpuSeconds() - cpuBefore;
            out << QStringLiteral("%1  CPU %2 % of one core, %3 frames/s, clock %4\n")
                       .arg(QString::fromLatin1(phase).leftJustified(30))
                       .arg(100.0 * cpu / seconds, 5, 'f', 1)
                       .arg(double(frames) / seconds, 5, 'f', 1)
                       .arg(backdrop->property("running").toBool() ? "running" : "stopped");
            out.flush();
        };

        co_await measure("shown");
        window->showMinimized();
        co_await wait(std::chrono::seconds(1));
        co_await measure("minimised");
        window->showNormal();
        window->hide();
        co_await wait(std::chrono::seconds(1));
        co_await measure("hidden");
        window->show();
        co_await wait(std::chrono::seconds(1));
        // A plain write would leave the binding in place; this one replaces it.
        QQmlProperty(backdrop, QStringLiteral("running")).write(false);
        co_await wait(std::chrono::seconds(1));
        co_await measure("shown, backdrop clock stopped");
        QCoreApplication::exit(0);
    }();
    app.exec();
    return status;
}
