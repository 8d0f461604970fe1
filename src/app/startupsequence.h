// The program's start-up: named steps run strictly in order, each awaited
// before the next begins, so the first window appears only after the last one.
#pragma once

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>

#include <functional>

class SessionController;

class StartupSequence final
{
public:
    struct Step
    {
        QString name;
        std::function<QCoro::Task<>()> run;
    };

    explicit StartupSequence(QList<Step> steps);

    // The steps of the desktop program, up to (not including) showing the root; the last
    // restores the session, so the first window knows whether anyone is signed in.
    [[nodiscard]] static StartupSequence desktop(SessionController *session);

    // Runs every step, then shows the root: nothing appears before the last step has finished.
    [[nodiscard]] QCoro::Task<> run(std::function<void()> showRoot) const;
    [[nodiscard]] QStringList stepNames() const;

private:
    QList<Step> m_steps;
};

// The individual steps, reachable one by one.
namespace Startup {
// Names the application, loads the bundled typefaces and sets up what assistive technology
// is told about the items; needs the GUI application object.
QCoro::Task<> initialisePlatformBinding();
// Desktop windows have no system status bar to style.
QCoro::Task<> setStatusBarStyle();
// Qt carries its locale data built in, so it is available at once; installs Qt's own Turkish
// texts.
QCoro::Task<> loadLocaleData();
// Looks for an attached debugger and logs one line with what it found; never fails.
QCoro::Task<> runIntegrityProbe();
}  // namespace Startup
