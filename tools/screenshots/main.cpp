// Renders every scene of the program, light and dark, wide and narrow, to PNG files.
//   xvfb-run -a -s "-screen 0 1600x1000x24" zemvista-screenshots [--out DIR] [SCENE…]
// The land registry is the in-process stand-in, so lists and parcels are real answers.
#include "accountscenes.h"
#include "scenes.h"
#include "scenesavedialog.h"
#include "services/qmlsingletons.h"
#include "startupsequence.h"

#include <backendclient.h>
#include <serverfixture.h>
#include <tkgmstandin.h>

#include <QApplication>
#include <QCommandLineParser>
#include <QCursor>
#include <QDir>
#include <QNetworkAccessManager>
#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QQuickStyle>
#include <QScreen>
#include <QTemporaryDir>
#include <QTextStream>
#include <QtWebEngineQuick>

namespace {

struct Variant
{
    const char *theme;
    int width;
    int height;
};

constexpr Variant variants[] = {
    {"light", 1280, 800}, {"dark", 1280, 800}, {"light", 420, 800}, {"dark", 420, 800}};

void setThemeMode(QQmlEngine &engine, const QString &mode)
{
    QQmlComponent setter(&engine);
    setter.setData(
        "import QtQml\nimport Zemvista.Theme\nQtObject { required property string mode;"
        " Component.onCompleted: Theme.mode = mode }",
        QUrl());
    delete setter.createWithInitialProperties({{QStringLiteral("mode"), mode}});
}

QCoro::Task<int> renderAll(QList<Scene> scenes, QString outDir, TkgmStandin *standin,
                           SessionController *session, SceneSecureStore *store)
{
    co_await StartupSequence::desktop(session).run([] {});
    int failures = 0;
    for (const Scene &scene : scenes) {
        for (const Variant &variant : variants) {
            co_await prepareSession(*session, *store, scene.signedIn);
            QQmlApplicationEngine engine;
            engine.addImportPath(QStringLiteral("qrc:/"));
            engine.load(QUrl(QStringLiteral("qrc:/Zemvista/App/AppRoot.qml")));
            setThemeMode(engine, QString::fromLatin1(variant.theme));
            auto *root = engine.rootObjects().isEmpty()
                             ? nullptr
                             : qobject_cast<QQuickWindow *>(engine.rootObjects().first());
            if (!root) {
                ++failures;
                continue;
            }
            root->resize(variant.width, variant.height);
            // What a window manager would do: the keyboard goes to the window.
            root->requestActivate();
            SceneContext context{root, standin};
            co_await context.settle(300);
            co_await scene.prepare(context);
            co_await context.settle(300);
            standin->clearResponses();
            const QString file = QStringLiteral("%1/%2-%3-%4.png")
                                     .arg(outDir, scene.name, QString::fromLatin1(variant.theme))
                                     .arg(variant.width);
            if (!root->grabWindow().save(file))
                ++failures;
            QTextStream(stdout) << file << "\n";
        }
    }
    co_return failures;
}

}  // namespace

int main(int argc, char *argv[])
{
    QtWebEngineQuick::initialize();
    QApplication app(argc, argv);
    QQuickStyle::setStyle(QStringLiteral("Material"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Renders the program's screens to PNG files."));
    parser.addHelpOption();
    parser.addOption({QStringLiteral("out"), QStringLiteral("Folder for the PNG files."),
                      QStringLiteral("DIR"), QStringLiteral("shots")});
    parser.addPositionalArgument(QStringLiteral("scene"),
                                 QStringLiteral("Scenes to render (all when none)."),
                                 QStringLiteral("[SCENE…]"));
    parser.process(app);
    // The X server starts with its pointer mid-screen, where it would hover a control of the
    // first scene; the screen is larger than every window, so its far corner hovers nothing.
    if (QScreen *screen = QGuiApplication::primaryScreen())
        QCursor::setPos(screen, screen->geometry().bottomRight());

    SceneSecureStore store;
    const QString outDir = parser.value(QStringLiteral("out"));
    QDir().mkpath(outDir);

    TkgmStandin standin;
    if (!standin.listen())
        return 1;
    TkgmClient tkgmClient(standin.webOrigin(), standin.apiBase());
    TkgmClientForeign::instance = &tkgmClient;
    // Downloads shown in the scenes go to a scratch folder, without a dialog.
    QTemporaryDir downloads;
    SceneSaveDialog saveDialog(downloads.path());
    FileOutput fileOutput(&saveDialog);
    FileOutputForeign::instance = &fileOutput;
    // Browser mode shows the stand-in's own web page; its web origin and API base get host
    // names of their own, as the land registry's have.
    QTemporaryDir webStorage;
    BrowserProfile browserProfile(QStringLiteral("http://localhost:%1").arg(standin.port()),
                                  standin.apiBase(), webStorage.path());
    BrowserProfileForeign::instance = &browserProfile;

    // The backend is a real server with a fresh installation's administrator.
    ServerFixture server;
    if (!server.start()) {
        QTextStream(stderr) << server.errorString() << "\n";
        return 1;
    }
    QNetworkAccessManager network;
    BackendClient backend(server.origin(), &network);
    SessionController session(&backend, &store);
    SessionControllerForeign::instance = &session;
    Telemetry telemetry(&backend, &session);
    TelemetryForeign::instance = &telemetry;

    QList<Scene> scenes = allScenes();
    scenes.append(accountScenes(&store, &session, &server));
    const QStringList wanted = parser.positionalArguments();
    if (!wanted.isEmpty())
        scenes.removeIf([&](const Scene &scene) { return !wanted.contains(scene.name); });

    int status = 0;
    auto task = [&]() -> QCoro::Task<> {
        status = co_await renderAll(scenes, outDir, &standin, &session, &store);
        QCoreApplication::exit(status == 0 ? 0 : 1);
    }();
    app.exec();
    return status;
}
