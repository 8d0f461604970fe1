// The program as main() builds it (start-up sequence, services, the platform's save dialog,
// the root QML), with the land registry on an in-process stand-in at a free port, so the
// accessibility test drives the real screens without the network or a fixed port.
#include "services/qmlsingletons.h"
#include "startupsequence.h"

#include <nativesavedialog.h>
#include <tkgmstandin.h>

#include <QApplication>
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

    NativeSaveDialog saveDialog;
    FileOutput fileOutput(&saveDialog);
    FileOutputForeign::instance = &fileOutput;

    QQmlApplicationEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/"));
    auto startup = StartupSequence::desktop().run([&engine] {
        engine.load(QUrl(QStringLiteral("qrc:/Zemvista/App/AppRoot.qml")));
        if (engine.rootObjects().isEmpty())
            QCoreApplication::exit(1);
    });
    return app.exec();
}
