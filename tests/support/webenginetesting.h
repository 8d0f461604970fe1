// Set-up for tests that load browser mode's screens: the web engine must be initialised
// before the application object, and started before a test begins to fail on warnings:
// Qt 6.4's module warns about three of its own types when it registers, and the engine about
// the graphics it finds when it starts (on the offscreen platform: none).
#pragma once

#include <QQmlComponent>
#include <QQmlEngine>
#include <QtWebEngineQuick>

#include <unistd.h>

#include <memory>

namespace WebEngineTesting {

// From the test's static initMain(), which runs before the application object exists.
inline void initialize()
{
    // The engine refuses to run as root with its sandbox on.
    if (::geteuid() == 0)
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    QtWebEngineQuick::initialize();
}

inline void start()
{
    QQmlEngine engine;
    QQmlComponent component(&engine);
    component.setData("import QtWebEngine\nWebEngineView {}", QUrl());
    std::unique_ptr<QObject> view(component.create());
}

}  // namespace WebEngineTesting
