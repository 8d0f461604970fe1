// The program as main() builds it (start-up sequence, services, the platform's save dialog,
// the root QML), with the land registry on an in-process stand-in at a free port, so the
// accessibility test drives the real screens without the network or a fixed port. The backend
// is an in-process zemvista-server, signed in to before start-up so the screens are the
// native ones; the session is kept in memory.
#include "services/qmlsingletons.h"
#include "startupsequence.h"

#include <backendclient.h>
#include <memorysecurestore.h>
#include <nativesavedialog.h>
#include <serverfixture.h>
#include <tkgmstandin.h>

#include <QApplication>
#include <QNetworkAccessManager>
#include <QQmlApplicationEngine>
#include <QQuickStyle>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QQuickStyle::setStyle(QStringLiteral("Material"));

    TkgmStandin standin;
    if (!standin.listen())
        return 1;
    TkgmClient tkgmClient(standin.webOrigin(), standin.apiBase());
    TkgmClientForeign::instance = &tkgmClient;
    AnswerCache answerCache{QString()};
    AnswerCacheForeign::instance = &answerCache;

    NativeSaveDialog saveDialog;
    FileOutput fileOutput(&saveDialog);
    FileOutputForeign::instance = &fileOutput;

    ServerFixture server;
    if (!server.start() || !server.settleInitialPassword())
        return 1;
    QNetworkAccessManager backendNetwork;
    BackendClient backendClient(server.origin(), &backendNetwork);
    MemorySecureStore secureStore;
    SessionController session(&backendClient, &secureStore);
    SessionControllerForeign::instance = &session;
    Telemetry telemetry(&backendClient, &session);
    TelemetryForeign::instance = &telemetry;

    QQmlApplicationEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/"));
    // With --signed-out the program starts on the login screen, as a fresh installation does.
    const bool signIn = !app.arguments().contains(QStringLiteral("--signed-out"));
    // Named, so that the captures outlive the task (a coroutine lambda reads them through itself).
    const auto signInThenStart = [&]() -> QCoro::Task<> {
        if (signIn) {
            const AuthResult signedIn =
                co_await session.login(QStringLiteral("admin"), QStringLiteral("kumru"), false);
            if (signedIn != AuthResult::success)
                QCoreApplication::exit(1);
        }
        QCoro::Task<> started = StartupSequence::desktop(&session).run([&engine] {
            engine.load(QUrl(QStringLiteral("qrc:/Zemvista/App/AppRoot.qml")));
            if (engine.rootObjects().isEmpty())
                QCoreApplication::exit(1);
        });
        co_await std::move(started);
    };
    QCoro::Task<> startup = signInThenStart();
    return app.exec();
}
