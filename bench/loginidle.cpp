// How much the idle login screen costs: the program's root, signed out, under a real X server
// (Xvfb), its CPU time and frames counted in phases: the first seconds while the backdrop
// moves, from 20 s after the screen appeared with nobody touching it, after a key press, with
// the desktop asking for reduced motion, minimised, hidden; and beside it a plain Qt Quick
// window whose text cursor blinks, the floor of any screen with a text field.
//   xvfb-run -a -s "-screen 0 1280x800x24" loginidle [SECONDS]      (bench/login-idle.sh)
#include "services/qmlsingletons.h"
#include "startupsequence.h"

#include <backendclient.h>
#include <foldersavedialog.h>
#include <memorysecurestore.h>

#include <motionpreference.h>

#include <QApplication>
#include <QDir>
#include <QKeyEvent>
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

        const auto measure = [&](const char *phase, int length,
                                 QQuickWindow *other = nullptr) -> QCoro::Task<> {
            frames = 0;
            const double cpuBefore = cpuSeconds();
            co_await wait(std::chrono::seconds(length));
            const double cpu = cpuSeconds() - cpuBefore;
            out << QStringLiteral("%1  CPU %2 % of one core, %3 frames/s, backdrop %4\n")
                       .arg(QString::fromLatin1(phase).leftJustified(36))
                       .arg(100.0 * cpu / length, 5, 'f', 1)
                       .arg(double(frames) / length, 5, 'f', 1)
                       .arg(other                                    ? "-"
                            : backdrop->property("running").toBool() ? "moving"
                                                                     : "still");
            out.flush();
        };

        const auto pressShift = [&window] {
            QKeyEvent press(QEvent::KeyPress, Qt::Key_Shift, Qt::ShiftModifier);
            QKeyEvent release(QEvent::KeyRelease, Qt::Key_Shift, Qt::NoModifier);
            QCoreApplication::sendEvent(window, &press);
            QCoreApplication::sendEvent(window, &release);
        };

        // The screen appeared 3 s ago.
        co_await measure("shown, 3 to 13 s (moving)", 10);
        co_await wait(std::chrono::seconds(7));
        co_await measure("shown, from 20 s on, untouched", seconds);
        pressShift();
        co_await measure("after a key press, 10 s", 10);
        auto *motion = engine.singletonInstance<MotionPreference *>(
            qmlTypeId("Zemvista.Theme", 1, 0, "MotionPreference"));
        motion->apply(QStringLiteral("org.freedesktop.appearance"),
                      QStringLiteral("reduced-motion"), 1u);
        pressShift();
        co_await measure("reduced motion asked, key pressed", 10);
        motion->apply(QStringLiteral("org.freedesktop.appearance"),
                      QStringLiteral("reduced-motion"), 0u);
        window->showMinimized();
        co_await wait(std::chrono::seconds(1));
        co_await measure("minimised", seconds);
        window->showNormal();
        window->hide();
        co_await wait(std::chrono::seconds(1));
        co_await measure("hidden", seconds);

        // The floor: a plain window of the same size whose only motion is a text cursor.
        QQmlApplicationEngine plainEngine;
        plainEngine.loadData(R"(
            import QtQuick
            import QtQuick.Controls
            ApplicationWindow {
                width: 1280; height: 800; visible: true
                TextField { anchors.centerIn: parent; width: 300; focus: true }
            })");
        auto *plain = qobject_cast<QQuickWindow *>(plainEngine.rootObjects().value(0));
        if (plain) {
            QObject::connect(plain, &QQuickWindow::frameSwapped, plain, [&frames] { ++frames; });
            plain->requestActivate();
            co_await wait(std::chrono::seconds(3));
            co_await measure("plain window, text cursor blinking", seconds, plain);
        }
        QCoreApplication::exit(0);
    }();
    app.exec();
    return status;
}
