#include "services/qmlsingletons.h"
#include "startupsequence.h"

#include <backendclient.h>
#include <browserprofile.h>
#include <buildsettings.h>
#include <keychainstore.h>
#include <nativesavedialog.h>
#include <themepreference.h>

#include <QApplication>
#include <QNetworkAccessManager>
#include <QQmlApplicationEngine>
#include <QQuickStyle>
#include <QSettings>
#include <QtWebEngineQuick>

int main(int argc, char *argv[])
{
    BrowserProfile::setEngineLanguage();
    // Browser mode's web engine shares the window's graphics context.
    QtWebEngineQuick::initialize();
    // A widgets application, so the save dialog can be the platform's own.
    QApplication app(argc, argv);
    QQuickStyle::setStyle(QStringLiteral("Material"));

    // The user's stored preferences: the theme, the answer cache's ages and the batch's pace.
    QSettings settings(QSettings::UserScope, QStringLiteral("Zemvista"),
                       QStringLiteral("Zemvista"));

    TkgmClient tkgmClient(QString::fromUtf8(BuildSettings::tkgmWebOrigin),
                          QString::fromUtf8(BuildSettings::tkgmApiBase));
    TkgmClientForeign::instance = &tkgmClient;
    AnswerCache answerCache(AnswerCache::defaultFilePath(), CacheAges::fromSettings(settings));
    AnswerCacheForeign::instance = &answerCache;

    NativeSaveDialog saveDialog;
    FileOutput fileOutput(&saveDialog);
    FileOutputForeign::instance = &fileOutput;

    QNetworkAccessManager backendNetwork;
    BackendClient backendClient(QString::fromUtf8(BuildSettings::backendOrigin), &backendNetwork);
    KeychainStore secureStore(QStringLiteral("Zemvista"));
    SessionController session(&backendClient, &secureStore);
    SessionControllerForeign::instance = &session;
    Telemetry telemetry(&backendClient, &session);
    TelemetryForeign::instance = &telemetry;

    BrowserProfile browserProfile(QString::fromUtf8(BuildSettings::tkgmWebOrigin),
                                  QString::fromUtf8(BuildSettings::tkgmApiBase));
    BrowserProfileForeign::instance = &browserProfile;

    QQmlApplicationEngine engine;
    // The program's QML modules are compiled in under qrc:/.
    engine.addImportPath(QStringLiteral("qrc:/"));
    auto startup = StartupSequence::desktop(&session).run([&engine, &settings] {
        rememberThemeChoice(engine, settings);
        // Browser mode opens sooner with the web engine started while the native screen idles.
        engine.setInitialProperties({{QStringLiteral("prepareBrowserMode"), true}});
        engine.load(QUrl(QStringLiteral("qrc:/Zemvista/App/AppRoot.qml")));
        if (engine.rootObjects().isEmpty())
            QCoreApplication::exit(1);
    });
    return app.exec();
}
