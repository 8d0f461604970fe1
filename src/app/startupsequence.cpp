#include "startupsequence.h"

#include "integrityprobe.h"

#include <accessibleitems.h>

#include <QDebug>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QLibraryInfo>
#include <QLoggingCategory>
#include <QTranslator>

#include <buildsettings.h>
#include <sessioncontroller.h>

Q_LOGGING_CATEGORY(lcStartup, "zemvista.app")

StartupSequence::StartupSequence(QList<Step> steps) : m_steps(std::move(steps)) {}

StartupSequence StartupSequence::desktop(SessionController *session)
{
    return StartupSequence({
        {QStringLiteral("platform"), &Startup::initialisePlatformBinding},
        {QStringLiteral("statusBar"), &Startup::setStatusBarStyle},
        {QStringLiteral("localeData"), &Startup::loadLocaleData},
        {QStringLiteral("integrityProbe"), &Startup::runIntegrityProbe},
        {QStringLiteral("session"),
         [session] {
             return session->restoreSession();
         }},
    });
}

QCoro::Task<> StartupSequence::run(std::function<void()> showRoot) const
{
    for (const Step &step : m_steps) co_await step.run();
    showRoot();
}

QStringList StartupSequence::stepNames() const
{
    QStringList names;
    for (const Step &step : m_steps) names << step.name;
    return names;
}

namespace Startup {

QCoro::Task<> initialisePlatformBinding()
{
    Q_ASSERT(qobject_cast<QGuiApplication *>(QCoreApplication::instance()));
    // No display name: the platform would append it to every window title, and the save
    // dialog's title is exactly its own.
    QGuiApplication::setApplicationName(QStringLiteral("Zemvista"));
    QGuiApplication::setApplicationVersion(QString::fromLatin1(BuildSettings::version));
    QGuiApplication::setOrganizationName(QStringLiteral("Zemvista"));
    // The installed desktop entry's name: docks on Wayland match the window to it.
    QGuiApplication::setDesktopFileName(QStringLiteral("org.zemvista.Zemvista"));

    const QStringList fonts = {
        QStringLiteral(":/fonts/Inter-Regular.otf"),
        QStringLiteral(":/fonts/Inter-Medium.otf"),
        QStringLiteral(":/fonts/Inter-SemiBold.otf"),
        QStringLiteral(":/fonts/Inter-Bold.otf"),
        QStringLiteral(":/fonts/MaterialIcons-Regular.ttf"),
    };
    for (const QString &font : fonts) {
        if (QFontDatabase::addApplicationFont(font) < 0)
            qCWarning(lcStartup) << "could not load the bundled font" << font;
    }
    QFont body(QStringLiteral("Inter"));
    body.setPixelSize(14);
    QGuiApplication::setFont(body);
    installAccessibleItems();
    co_return;
}

QCoro::Task<> setStatusBarStyle()
{
    co_return;
}

QCoro::Task<> loadLocaleData()
{
    // Qt's own texts (the save dialog's labels and buttons, its overwrite question) in Turkish
    // whatever language the desktop speaks, like every text of the program. Numbers and dates
    // keep the default locale.
    auto *translator = new QTranslator(QCoreApplication::instance());
    const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    if (translator->load(QStringLiteral("qt_tr"), folder)) {
        QCoreApplication::installTranslator(translator);
    } else {
        qCWarning(lcStartup) << "Qt's Turkish translations are missing from" << folder;
        delete translator;
    }
    co_return;
}

QCoro::Task<> runIntegrityProbe()
{
    const std::optional<bool> attached = IntegrityProbe::debuggerAttached();
    const char *finding = !attached ? "unknown" : (*attached ? "debugger attached" : "clean");
    qCInfo(lcStartup).noquote() << "[Integrity]" << finding;
    co_return;
}

}  // namespace Startup
