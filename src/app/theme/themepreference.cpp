#include "themepreference.h"

#include "theme.h"

#include <QQmlEngine>
#include <QSettings>

void rememberThemeChoice(QQmlEngine &engine, QSettings &settings)
{
    static constexpr QLatin1StringView key("appearance/theme");
    const int typeId = qmlTypeId("Zemvista.Theme", 1, 0, "Theme");
    auto *theme = engine.singletonInstance<Theme *>(typeId);
    Q_ASSERT_X(theme, "rememberThemeChoice", "the Zemvista.Theme module is not linked in");
    if (!theme)
        return;
    theme->setMode(settings.value(key).toString());
    QObject::connect(theme, &Theme::modeChanged, theme,
                     [theme, &settings] { settings.setValue(key, theme->mode()); });
}
