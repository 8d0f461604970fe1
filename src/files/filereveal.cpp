/*
 * Shows a saved file in the desktop's file manager, using each platform's own way of asking for
 * the file to be selected. When that fails or is not available, it opens the file's folder
 * instead. On Windows the call waits for its answer. On Linux and other non-macOS Unix systems a
 * D-Bus request is sent and its answer is handled later. Any other platform just opens the folder.
 */
#include "filereveal.h"

#include "fileslog.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QString>
#include <QUrl>

#if defined(Q_OS_WIN)
#include <qt_windows.h>
#include <shlobj.h>
#elif defined(Q_OS_UNIX) && !defined(Q_OS_MACOS)
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#endif

namespace {

// Opens the file's containing folder without selecting anything.
void openFolder(const QString &path)
{
    QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(path).absolutePath()));
}

}  // namespace

#if defined(Q_OS_WIN)

void revealInFileManager(const QString &path, QObject *)
{
    // Explorer's own Share command is one click away from the selected file.
    const std::wstring native =
        QFileInfo(path).absoluteFilePath().replace(u'/', u'\\').toStdWString();
    PIDLIST_ABSOLUTE item = ILCreateFromPathW(native.c_str());
    // The call to SHOpenFolderAndSelectItems runs only when the item list could be built, so a
    // path Windows cannot resolve goes straight to the fallback.
    const bool shown = item && SUCCEEDED(SHOpenFolderAndSelectItems(item, 0, nullptr, 0));
    // ILCreateFromPathW allocates the list, so it is freed here, whether or not Explorer showed
    // it.
    if (item)
        ILFree(item);
    if (!shown)
        openFolder(path);
}

#elif defined(Q_OS_UNIX) && !defined(Q_OS_MACOS)

void revealInFileManager(const QString &path, QObject *context)
{
    // The freedesktop.org file manager interface: Files, Dolphin, Nemo, Caja and Thunar
    // implement it, and their context menus offer "Send to…"/"Share" from there.
    QDBusConnection bus = QDBusConnection::sessionBus();
    // Without a session bus no file manager can be reached.
    if (!bus.isConnected()) {
        openFolder(path);
        return;
    }
    QDBusMessage message = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.FileManager1"),
        QStringLiteral("/org/freedesktop/FileManager1"),
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
    message << QStringList{QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath())
                               .toString(QUrl::FullyEncoded)}
            << QString();
    // The watcher is parented to context, so it is deleted along with it. The connection also uses
    // context, so no answer is handled after context is gone.
    auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(message), context);
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, context,
                     [path](QDBusPendingCallWatcher *call) {
                         // An error reply, such as no service registered under that name, falls
                         // back to the folder.
                         if (call->isError()) {
                             qCDebug(lcFiles)
                                 << "no file manager service:" << call->error().message();
                             openFolder(path);
                         }
                         // The watcher frees itself once its one answer has been handled.
                         call->deleteLater();
                     });
}

#else

void revealInFileManager(const QString &path, QObject *)
{
    openFolder(path);
}

#endif
