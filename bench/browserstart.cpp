// What browser mode costs beside a bare web page: the time from pressing "Tarayıcı moduna
// geç" to the first page drawn, and the memory of the process tree (the program and its web
// engine processes) with that page open. The program runs as main() sets it up, its web engine
// started ahead while the native screen waits. The bare run is a window that gets one
// WebEngineView and loads the same address; its time runs from the view's creation to its
// first page drawn.
//   browserstart program WEB_ORIGIN API_BASE      (bench/browser.sh runs both, in turns)
//   browserstart bare URL
// Prints one line: the mode, start_ms, then the tree's PSS and RSS in KiB and its processes.
#include "services/qmlsingletons.h"
#include "startupsequence.h"

#include <accountservices.h>
#include <foldersavedialog.h>

#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QNetworkAccessManager>
#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTextStream>
#include <QTimer>
#include <QWebEngineLoadingInfo>
#include <QtWebEngineQuick>

#include <QCoro/QCoroSignal>
#include <QCoro/QCoroTimer>

#include <unistd.h>

namespace {

struct TreeMemory
{
    qint64 pssKiB = 0;
    qint64 rssKiB = 0;
    int processes = 0;
};

qint64 field(const QByteArray &text, const QByteArray &name)
{
    const qsizetype at = text.indexOf('\n' + name);
    if (at < 0)
        return 0;
    return text.mid(at + 1 + name.size()).trimmed().split(' ').value(0).toLongLong();
}

qint64 parentOf(const QString &pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray text = stat.readAll();
    // The command name may hold spaces: the fields after it follow its closing parenthesis.
    const QList<QByteArray> rest = text.mid(text.lastIndexOf(')') + 2).split(' ');
    return rest.value(1).toLongLong();
}

// PSS counts a page shared by several processes once in all, which RSS counts in each.
TreeMemory treeMemory(qint64 root)
{
    QHash<qint64, qint64> parents;
    QDirIterator it(QStringLiteral("/proc"));
    while (it.hasNext()) {
        const QString name = it.next().section(u'/', -1);
        bool isPid = false;
        const qint64 pid = name.toLongLong(&isPid);
        if (isPid)
            parents.insert(pid, parentOf(name));
    }
    TreeMemory memory;
    for (auto entry = parents.cbegin(); entry != parents.cend(); ++entry) {
        qint64 ancestor = entry.key();
        while (ancestor > 1 && ancestor != root) ancestor = parents.value(ancestor, -1);
        if (ancestor != root)
            continue;
        QFile rollup(QStringLiteral("/proc/%1/smaps_rollup").arg(entry.key()));
        if (!rollup.open(QIODevice::ReadOnly))
            continue;
        const QByteArray text = '\n' + rollup.readAll();
        memory.pssKiB += field(text, "Pss:");
        memory.rssKiB += field(text, "Rss:");
        ++memory.processes;
    }
    return memory;
}

// Tells when the view has finished loading a page; the view's type is private to the engine.
class LoadWatcher : public QObject
{
    Q_OBJECT

public:
    explicit LoadWatcher(QObject *view)
    {
        connect(view, SIGNAL(loadingChanged(QWebEngineLoadingInfo)), this,
                SLOT(onLoadingChanged(QWebEngineLoadingInfo)));
    }

Q_SIGNALS:
    void finished(bool succeeded);

private Q_SLOTS:
    void onLoadingChanged(const QWebEngineLoadingInfo &info)
    {
        if (info.status() == QWebEngineLoadingInfo::LoadSucceededStatus)
            Q_EMIT finished(true);
        else if (info.status() == QWebEngineLoadingInfo::LoadFailedStatus)
            Q_EMIT finished(false);
    }
};

// Resolves when the view has finished loading its first page and a frame showing it is out.
QCoro::Task<bool> firstPageShown(QObject *view, QQuickWindow *window)
{
    LoadWatcher watcher(view);
    const auto succeeded =
        co_await qCoro(&watcher, &LoadWatcher::finished, std::chrono::seconds(60));
    if (!succeeded.value_or(false))
        co_return false;
    co_await qCoro(window, &QQuickWindow::frameSwapped);
    co_return true;
}

QCoro::Task<> settle(std::chrono::milliseconds duration)
{
    QTimer timer;
    timer.setSingleShot(true);
    timer.start(duration);
    co_await timer;
}

void report(const char *mode, qint64 startMs)
{
    const TreeMemory memory = treeMemory(::getpid());
    QTextStream(stdout) << mode << " start_ms=" << startMs << " pss_kib=" << memory.pssKiB
                        << " rss_kib=" << memory.rssKiB << " processes=" << memory.processes
                        << "\n";
}

QObject *find(QQuickWindow *window, const char *name)
{
    return window->findChild<QObject *>(QLatin1String(name));
}

}  // namespace

int main(int argc, char *argv[])
{
    QtWebEngineQuick::initialize();
    QApplication app(argc, argv);
    QQuickStyle::setStyle(QStringLiteral("Material"));
    const QStringList args = app.arguments();
    const QString mode = args.value(1);
    if ((mode != u"program" || args.size() != 4) && (mode != u"bare" || args.size() != 3)) {
        QTextStream(stderr) << "usage: browserstart program WEB_ORIGIN API_BASE | bare URL\n";
        return 2;
    }
    QTemporaryDir webStorage;
    int status = 1;

    if (mode == u"bare") {
        QQmlApplicationEngine engine;
        engine.loadData(
            "import QtQuick\nimport QtQuick.Window\n"
            "Window { width: 1280; height: 800; visible: true; color: \"white\" }");
        auto *window = qobject_cast<QQuickWindow *>(engine.rootObjects().value(0));
        QQmlComponent viewComponent(&engine);
        viewComponent.setData(
            "import QtQuick\nimport QtWebEngine\nWebEngineView { anchors.fill: parent }", QUrl());
        auto run = [&]() -> QCoro::Task<> {
            co_await settle(std::chrono::milliseconds(1000));
            QElapsedTimer clock;
            clock.start();
            QObject *view = viewComponent.beginCreate(engine.rootContext());
            view->setParent(window->contentItem());
            view->setProperty("parent", QVariant::fromValue(window->contentItem()));
            view->setProperty("url", QUrl(args.at(2)));
            viewComponent.completeCreate();
            if (co_await firstPageShown(view, window)) {
                const qint64 startMs = clock.elapsed();
                co_await settle(std::chrono::milliseconds(3000));
                report("bare", startMs);
                status = 0;
            }
            QCoreApplication::exit(status);
        }();
        app.exec();
        return status;
    }

    // The program as main() builds it, signed in, in native query mode.
    TkgmClient tkgmClient(args.at(2), args.at(3));
    TkgmClientForeign::instance = &tkgmClient;
    FolderSaveDialog saveDialog(QDir::tempPath());
    FileOutput fileOutput(&saveDialog);
    FileOutputForeign::instance = &fileOutput;
    BrowserProfile browserProfile(args.at(2), args.at(3), webStorage.path());
    BrowserProfileForeign::instance = &browserProfile;
    QNetworkAccessManager network;
    AccountServices account(&network);
    if (!account.start() || !account.signIn()) {
        QTextStream(stderr) << "browserstart: no backend to sign in to: " << account.errorString()
                            << "\n";
        return 1;
    }

    QQmlApplicationEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/"));
    auto run = [&]() -> QCoro::Task<> {
        co_await StartupSequence::desktop(&account.session()).run([&engine] {
            engine.setInitialProperties({{QStringLiteral("prepareBrowserMode"), true}});
            engine.load(QUrl(QStringLiteral("qrc:/Zemvista/App/AppRoot.qml")));
        });
        auto *window = qobject_cast<QQuickWindow *>(engine.rootObjects().value(0));
        QObject *button = nullptr;
        for (int i = 0; window && !button && i < 200; ++i) {
            button = find(window, "switchToBrowserButton");
            if (!button)
                co_await settle(std::chrono::milliseconds(50));
        }
        if (!button) {
            QTextStream(stderr) << "browserstart: the native query screen did not come\n";
            QCoreApplication::exit(1);
            co_return;
        }
        co_await settle(std::chrono::milliseconds(1000));
        QElapsedTimer clock;
        clock.start();
        QMetaObject::invokeMethod(button, "clicked");
        QObject *view = find(window, "webView");
        if (view && co_await firstPageShown(view, window)) {
            const qint64 startMs = clock.elapsed();
            co_await settle(std::chrono::milliseconds(3000));
            report("program", startMs);
            status = 0;
        }
        QCoreApplication::exit(status);
    }();
    app.exec();
    return status;
}

#include "browserstart.moc"
