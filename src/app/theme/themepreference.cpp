/*
 * Loads the remembered theme mode into the engine's Theme singleton and writes it back under one
 * settings key on each later change.
 */
#include "themepreference.h"

#include "theme.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QSettings>

void rememberThemeChoice(QQmlEngine &engine, QSettings &settings)
{
    static constexpr QLatin1StringView key("appearance/theme");
    // The module's types are registered when QML first imports it, which may not have
    // happened yet.
    QQmlComponent importer(&engine);
    // Compiling a tiny component that imports the module makes its types register, so qmlTypeId
    // can find Theme even before any screen has loaded.
    importer.setData("import QtQml\nimport Zemvista.Theme\nQtObject {}", QUrl());
    const int typeId = qmlTypeId("Zemvista.Theme", 1, 0, "Theme");
    auto *theme = engine.singletonInstance<Theme *>(typeId);
    if (!theme) {
        qWarning("The theme choice cannot be remembered: no Zemvista.Theme module in the engine");
        return;
    }
    // A missing stored value gives an empty string, which setMode ignores, leaving the theme on
    // "system".
    theme->setMode(settings.value(key).toString());
    // The theme is the context, so the connection lasts as long as the theme does. The settings
    // are captured by reference.
    QObject::connect(theme, &Theme::modeChanged, theme,
                     [theme, &settings] { settings.setValue(key, theme->mode()); });
}
