// The program's QML modules are static; importing their plugins here makes
// them available to every engine in the process.
#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(Zemvista_AppPlugin)
Q_IMPORT_QML_PLUGIN(Zemvista_ThemePlugin)
Q_IMPORT_QML_PLUGIN(Zemvista_ServicesPlugin)
Q_IMPORT_QML_PLUGIN(Zemvista_QueryPlugin)
Q_IMPORT_QML_PLUGIN(Zemvista_FilesPlugin)
Q_IMPORT_QML_PLUGIN(Zemvista_AccountPlugin)
Q_IMPORT_QML_PLUGIN(Zemvista_BrowserPlugin)
Q_IMPORT_QML_PLUGIN(Zemvista_BatchPlugin)
