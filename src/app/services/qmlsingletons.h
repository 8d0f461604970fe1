// The program's services, created once in main() and handed to QML as singletons.
// Whoever creates the services (main(), or a test) sets them here before the
// first QML engine asks for them.
#pragma once

#include <answercache.h>
#include <browserprofile.h>
#include <fileoutput.h>
#include <sessioncontroller.h>
#include <telemetry.h>
#include <tkgmclient.h>

#include <QtQml/qqmlregistration.h>
#include <QJSEngine>
#include <QQmlEngine>

template <typename Service>
struct ServiceSingleton
{
    static inline Service *instance = nullptr;

    static Service *create(QQmlEngine *, QJSEngine *)
    {
        Q_ASSERT_X(instance, "ServiceSingleton", "service used in QML before it was created");
        QJSEngine::setObjectOwnership(instance, QJSEngine::CppOwnership);
        return instance;
    }
};

struct TkgmClientForeign : ServiceSingleton<TkgmClient>
{
    Q_GADGET
    QML_FOREIGN(TkgmClient)
    QML_NAMED_ELEMENT(TkgmClient)
    QML_SINGLETON
};

struct FileOutputForeign : ServiceSingleton<FileOutput>
{
    Q_GADGET
    QML_FOREIGN(FileOutput)
    QML_NAMED_ELEMENT(FileOutput)
    QML_SINGLETON
};

struct SessionControllerForeign : ServiceSingleton<SessionController>
{
    Q_GADGET
    QML_FOREIGN(SessionController)
    QML_NAMED_ELEMENT(SessionController)
    QML_SINGLETON
};

struct TelemetryForeign : ServiceSingleton<Telemetry>
{
    Q_GADGET
    QML_FOREIGN(Telemetry)
    QML_NAMED_ELEMENT(Telemetry)
    QML_SINGLETON
};

struct BrowserProfileForeign : ServiceSingleton<BrowserProfile>
{
    Q_GADGET
    QML_FOREIGN(BrowserProfile)
    QML_NAMED_ELEMENT(BrowserProfile)
    QML_SINGLETON
};

struct AnswerCacheForeign : ServiceSingleton<AnswerCache>
{
    Q_GADGET
    QML_FOREIGN(AnswerCache)
    QML_NAMED_ELEMENT(AnswerCache)
    QML_SINGLETON
};
