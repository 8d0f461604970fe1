/*
 * Runs the browser screen. The web view is attached once through attachView, and its load,
 * progress and navigation events feed the status, progress and history properties; the screen
 * passes console lines, new windows and engine download notices to the invokable methods. Each
 * caught download runs either natively through handleDownload, with cookies from the profile's
 * mirror, or through completeEngineDownload, where the engine writes the file into a temporary
 * folder before it is saved through the file output. Both paths end in showOutcome, which sets the
 * status, opens the repair sheet or the snack bar, and later puts the strip back to ready.
 * Coroutines that wait hold the controller only through QPointer, so a flow that outlives the
 * screen reports through the presenter instead. Sheet waits are promises keyed by sheet number,
 * which finishRepairSheet or the destructor finishes.
 */
#include "browsercontroller.h"

#include "browserlog.h"
#include "downloadbridge.h"
#include "navigationpolicy.h"
#include "newwindow.h"

#include <fetchrequest.h>

#include <QDir>
#include <QFile>
#include <QPromise>
#include <QQmlWebChannel>
#include <QTimer>
#include <QWebEngineDownloadRequest>
#include <QWebEngineLoadingInfo>
#include <QWebEngineNavigationRequest>
#include <QWebEngineScript>

#include <QTemporaryDir>

#include <QCoro/QCoroFuture>
#include <QCoro/QCoroSignal>
#include <QCoro/QCoroTimer>

#include <exception>
#include <memory>
#include <stdexcept>

namespace {

// The name the bridge is registered under on the web channel; the page side looks it up among the
// channel's objects by this same name.
const QString bridgeObjectName = QStringLiteral("zemvista");

// Each script built here runs at document creation and in the top frame only; the caller adds its
// source as an address or as code.
QWebEngineScript documentStartScript(const QString &name)
{
    QWebEngineScript script;
    script.setName(name);
    script.setInjectionPoint(QWebEngineScript::DocumentCreation);
    // The page's own world: the hooks replace the page's functions, not a copy of them.
    script.setWorldId(QWebEngineScript::MainWorld);
    script.setRunsOnSubFrames(false);
    return script;
}

// Case-insensitive, so an address starting with "DATA:" counts as well.
bool isDataAddress(const QString &url)
{
    return url.startsWith(u"data:", Qt::CaseInsensitive);
}

// An error's text as a message may show it: the download's address in its short form.
QString shownError(const QString &error, const QString &url)
{
    QString shown = error;
    // Only addresses longer than 60 characters are replaced, since shortUrl returns shorter ones
    // whole; an error text quoting a 120-character address then shows its first 57 characters and
    // "…".
    if (url.size() > 60)
        shown.replace(url, shortUrl(url));
    return shown;
}

}  // namespace

// The bridge is created at once as a child of the controller, but it is registered on a channel
// only when a view attaches.
BrowserController::BrowserController(QObject *parent)
    : QObject(parent), m_bridge(new DownloadBridge(this))
{
}

BrowserController::~BrowserController()
{
    // Flows waiting for a sheet resume, find the screen gone and end.
    for (const auto &promise : std::as_const(m_openSheets)) promise->finish();
}

void BrowserController::setProfile(BrowserProfile *profile)
{
    if (profile == m_profile)
        return;
    m_profile = profile;
    Q_EMIT servicesChanged();
}

void BrowserController::setFileOutput(FileOutput *fileOutput)
{
    if (fileOutput == m_fileOutput)
        return;
    m_fileOutput = fileOutput;
    Q_EMIT servicesChanged();
}

void BrowserController::setPresenter(ResultPresenter *presenter)
{
    if (presenter == m_presenter)
        return;
    m_presenter = presenter;
    Q_EMIT servicesChanged();
}

QUrl BrowserController::pageUrl() const
{
    // The view is known only as a QObject, so its address is read through the property system;
    // this stays empty until attachView has stored a view.
    return m_view ? m_view->property("url").toUrl() : QUrl();
}

QString BrowserController::interceptorScript()
{
    // The resource is read on the first call only and the text is reused after that; if the
    // resource is missing, qFatal ends the program.
    static const QString text = [] {
        QFile file(QStringLiteral(":/Zemvista/Browser/downloadinterceptor.js"));
        if (!file.open(QIODevice::ReadOnly))
            qFatal("the download interception script is missing from the program");
        return QString::fromUtf8(file.readAll());
    }();
    return text;
}

void BrowserController::attachView(QObject *view)
{
    // A null view is ignored, and so is any later view while the first one still exists, because
    // m_view is a QPointer that clears when its view is destroyed.
    if (!view || m_view)
        return;
    // Without a profile nothing is set up and m_view stays empty, so a later call can still attach
    // the view.
    if (!m_profile) {
        qCWarning(lcBrowser) << "browser screen has no web profile";
        return;
    }
    m_view = view;

    // The channel's page side first, so that the interception script finds it.
    QWebEngineScript channelScript = documentStartScript(QStringLiteral("qwebchannel"));
    channelScript.setSourceUrl(QUrl(QStringLiteral("qrc:/qtwebchannel/qwebchannel.js")));
    QWebEngineScript interceptor = documentStartScript(QStringLiteral("zemvista-interceptor"));
    interceptor.setSourceCode(interceptorScript());
    auto *scripts = view->property("userScripts").value<QObject *>();
    // The view's userScripts object is reached by property and its insert method is called by
    // name; a failure is only logged, and the other script is still tried.
    for (const QWebEngineScript &script : {channelScript, interceptor}) {
        if (!scripts ||
            !QMetaObject::invokeMethod(scripts, "insert", Q_ARG(QWebEngineScript, script)))
            qCWarning(lcBrowser) << "cannot add the user script" << script.name();
    }

    m_channel = new QQmlWebChannel(this);
    m_channel->registerObject(bridgeObjectName, m_bridge);
    view->setProperty("webChannel", QVariant::fromValue(m_channel));
    // The channel is bound to the main world, the same world both scripts run in, so the
    // interceptor can reach the bridge object.
    view->setProperty("webChannelWorld", QVariant::fromValue(quint32(QWebEngineScript::MainWorld)));

    // The events whose arguments are public engine types; the console, new windows and
    // download notices come through the screen, their types being private to the engine.
    connect(view, SIGNAL(loadingChanged(QWebEngineLoadingInfo)), this,
            SLOT(onLoadingChanged(QWebEngineLoadingInfo)));
    // These string-based connections are resolved at run time against the view's meta-object; a
    // signature that does not match only makes Qt log a warning, and the event then goes
    // unhandled.
    connect(view, SIGNAL(loadProgressChanged()), this, SLOT(onLoadProgressChanged()));
    connect(view, SIGNAL(navigationRequested(QWebEngineNavigationRequest *)), this,
            SLOT(onNavigationRequested(QWebEngineNavigationRequest *)));

    // The home page is loaded last, after the scripts and the channel are in place, so the first
    // document already gets them.
    view->setProperty("url", m_profile->homeUrl());
}

void BrowserController::goBack()
{
    // Navigation uses the view's own methods, called by name; the history flags change only later,
    // when the load ends.
    if (m_view)
        QMetaObject::invokeMethod(m_view, "goBack");
}

void BrowserController::goForward()
{
    if (m_view)
        QMetaObject::invokeMethod(m_view, "goForward");
}

void BrowserController::reload()
{
    if (m_view)
        QMetaObject::invokeMethod(m_view, "reload");
}

void BrowserController::goHome()
{
    // Going home needs the profile as well, because the home address comes from it.
    if (m_view && m_profile)
        m_view->setProperty("url", m_profile->homeUrl());
}

void BrowserController::onLoadingChanged(const QWebEngineLoadingInfo &info)
{
    // The fully encoded form matches the form onNavigationRequested stores in m_takenOver, so the
    // start and the abort of a taken-over navigation are recognised.
    const QString url = info.url().toString(QUrl::FullyEncoded);
    // Start sets the loading status and success ends normally; stop and failure are sorted by
    // whether the navigation was taken over and whether an error text came with it.
    switch (info.status()) {
        case QWebEngineLoadingInfo::LoadStartedStatus:
            loadStarted(url);
            return;
        case QWebEngineLoadingInfo::LoadSucceededStatus:
            loadStopped();
            return;
        case QWebEngineLoadingInfo::LoadStoppedStatus:
        case QWebEngineLoadingInfo::LoadFailedStatus:
            // History is refreshed before the taken-over check, so even a navigation that was
            // taken over and aborted updates the back and forward flags.
            updateHistory();
            // The abort of a navigation taken over is the program's own doing.
            if (m_takenOver.remove(url))
                return;
            // The engine reports an aborted load as stopped, with the error's description.
            if (info.status() == QWebEngineLoadingInfo::LoadStoppedStatus &&
                info.errorString().isEmpty())
                loadStopped();
            else
                loadFailed(info.errorString());
            return;
    }
}

void BrowserController::loadStarted(const QString &url)
{
    qCInfo(lcBrowser).noquote() << "[onLoadStart]" << url;
    // A navigation taken over never becomes a page; its start is no page load.
    if (!m_takenOver.contains(url))
        setStatus(AppStatus::loading(url));
}

void BrowserController::loadStopped()
{
    // Flags are read after every finished load, so canGoBack and canGoForward match the history as
    // of that load.
    updateHistory();
    // Does nothing where the user script already ran; installs the hooks where it did not.
    if (m_view)
        QMetaObject::invokeMethod(m_view, "runJavaScript", Q_ARG(QString, interceptorScript()));
    setStatus(AppStatus::pageReady());
}

void BrowserController::loadFailed(const QString &description)
{
    // A cancellation text leaves the status as it was, which after a load start is still the
    // loading status for that address.
    if (isIgnoredLoadError(description))
        return;
    setStatus(AppStatus::pageFailed(description));
}

void BrowserController::updateHistory()
{
    if (!m_view)
        return;
    const bool back = m_view->property("canGoBack").toBool();
    const bool forward = m_view->property("canGoForward").toBool();
    // No signal is emitted unless at least one flag changed.
    if (back == m_canGoBack && forward == m_canGoForward)
        return;
    m_canGoBack = back;
    m_canGoForward = forward;
    Q_EMIT historyChanged();
}

bool BrowserController::isIgnoredLoadError(const QString &description)
{
    // The check is a lower-cased substring match: "net::ERR_ABORTED" becomes "net::err_aborted",
    // which contains "aborted", so that error is ignored.
    const QString lower = description.toLower();
    return lower.contains(u"connection was stopped") || lower.contains(u"aborted") ||
           lower.contains(u"canceled");
}

void BrowserController::onLoadProgressChanged()
{
    // The view reports 0 to 100, which is scaled here to 0 to 1; for example, 45 becomes 0.45.
    if (m_view)
        setProgress(m_view->property("loadProgress").toInt() / 100.0);
}

void BrowserController::logConsoleMessage(int level, const QString &message)
{
    static const char *const levels[] = {"LOG", "WARNING", "ERROR"};
    // A level outside 0 to 2 is logged as LOG; for example, 5 gives "[WebView/LOG]".
    const char *name = level >= 0 && level < 3 ? levels[level] : "LOG";
    qCInfo(lcBrowser).noquote().nospace() << "[WebView/" << name << "] " << message;
}

void BrowserController::onNavigationRequested(QWebEngineNavigationRequest *request)
{
    // The fully encoded form is used so that the later start and abort, which onLoadingChanged
    // encodes the same way, find this address in m_takenOver.
    const QString url = request->url().toString(QUrl::FullyEncoded);
    const bool mainFrame = request->isMainFrame();
    qCInfo(lcBrowser).noquote().nospace()
        << "[shouldOverrideUrlLoading] " << url
        << " (forMainFrame=" << (mainFrame ? "true" : "false") << ")";
    // Without a profile, or when the policy built from the API base does not intercept this
    // address for this kind of frame, the navigation goes ahead untouched.
    if (!m_profile || !NavigationPolicy(m_profile->apiBase()).intercepts(url, mainFrame))
        return;
    // The engine cannot hold the decision open while the file downloads: the navigation is
    // cancelled now and the file fetched after it.
    request->reject();
    m_takenOver.insert(url);
    DownloadRequest download;
    download.url = url;
    // The slot does not wait for the download; the flow runs on by itself after the slot returns.
    handleDownload(std::move(download));
}

void BrowserController::takeOverDownload(QWebEngineDownloadRequest *download)
{
    if (!download)
        return;
    const QUrl url = download->url();
    // Only an http or https address whose recorded method is GET is fetched again natively. A
    // POST, a blob: address, or an address the request log never saw (no recorded method) goes to
    // the engine instead.
    const bool web = url.scheme() == u"http" || url.scheme() == u"https";
    const std::optional<QByteArray> method =
        m_profile ? m_profile->requestMethod(url) : std::nullopt;
    if (!web || method != QByteArrayLiteral("GET")) {
        qCInfo(lcBrowser).noquote()
            << "[onDownloadStart]" << shortUrl(url.toString(QUrl::FullyEncoded))
            << "completed by the engine:"
            << (method ? QString::fromLatin1(*method) + QStringLiteral(" request")
                       : QStringLiteral("no request it sent"));
        // The code of completeEngineDownload up to its first wait runs inside this call, so the
        // download is accepted before the notice returns.
        completeEngineDownload(download);
        return;
    }
    // The engine's own download is cancelled, and the same address is fetched natively in its
    // place.
    download->cancel();
    DownloadRequest request;
    request.url = url.toString(QUrl::FullyEncoded);
    // An empty suggested name leaves the request's file name unset.
    if (!download->suggestedFileName().isEmpty())
        request.fileName = download->suggestedFileName();
    qCInfo(lcBrowser).noquote() << "[onDownloadStart]" << request.url;
    handleDownload(std::move(request));
}

void BrowserController::openInThisView(const QUrl &url)
{
    if (m_view && !url.isEmpty())
        m_view->setProperty("url", url);
}

void BrowserController::carryNewWindow(QObject *window, QObject *view)
{
    if (!window || !view)
        return;
    // The callback holds the controller through a QPointer, so an address that arrives after the
    // controller is destroyed is dropped.
    new NewWindow(window, view, [self = QPointer<BrowserController>(this)](const QUrl &url) {
        if (self)
            self->openInThisView(url);
    });
}

void BrowserController::setStatus(const AppStatus &status)
{
    // The defaulted comparison checks both kind and message, so setting an identical status emits
    // nothing; showOutcome relies on this same equality for its final check.
    if (status == m_status)
        return;
    m_status = status;
    Q_EMIT statusChanged();
}

void BrowserController::setProgress(qreal progress)
{
    // A value fuzzily equal to the current one emits nothing.
    if (qFuzzyCompare(progress, m_progress))
        return;
    m_progress = progress;
    Q_EMIT progressChanged();
}

CookieMap BrowserController::gatherCookies(const DownloadRequest &request) const
{
    // A profile is required here; handleDownload calls this only after checking that one is set.
    CookieMirror &store = m_profile->cookies();
    CookieMap cookies = store.cookiesForUrl(QUrl(request.url));
    if (!m_profile->isLandRegistryHost(QUrl(request.url).host()))
        return cookies;

    // The land registry's API host needs the web application's session as well.
    const CookieMap site = store.cookiesForUrl(m_profile->homeUrl());
    // Cookies from the web application are added only under names the API host does not already
    // have, so the host's own value wins.
    for (const auto &[name, value] : site.pairs()) {
        if (!cookies.contains(name))
            cookies.put(name, value);
    }
    if (request.cookies) {
        // The request's own cookie text is applied last. Parsing "a=1; b; =x; c=2=3" gives a as
        // "1" and c as "2=3"; "b" has no '=' and "=x" has no name, so both are skipped.
        const QStringList pieces = request.cookies->split(u';');
        for (const QString &piece : pieces) {
            const QString pair = piece.trimmed();
            const qsizetype equals = pair.indexOf(u'=');
            if (equals <= 0)
                continue;
            cookies.put(pair.left(equals), pair.mid(equals + 1));
        }
    }
    return cookies;
}

QFuture<void> BrowserController::sheetClosed(int sheet)
{
    // The promise is started so its future stays running; the hash holds it until
    // finishRepairSheet takes it or the destructor finishes it.
    auto promise = std::make_shared<QPromise<void>>();
    promise->start();
    m_openSheets.insert(sheet, promise);
    return promise->future();
}

void BrowserController::finishRepairSheet(int sheet)
{
    // An unknown or already closed sheet number does nothing.
    if (const auto promise = m_openSheets.take(sheet))
        promise->finish();
}

int BrowserController::startDownload()
{
    // The count rises by one per download, so the first download gets number 1.
    return ++m_downloadsStarted;
}

QCoro::Task<> BrowserController::handleDownload(DownloadRequest request)
{
    // An empty address ends the flow with no status change and no log.
    if (request.url.isEmpty())
        co_return;
    // A data address is in-memory data in all but name: decoded, never fetched.
    if (isDataAddress(request.url) && request.method.toUpper() != u"BLOB") {
        // With method GET, an address "data:text/plain,abc" becomes method BLOB with that address
        // as its body, and its url becomes the referer or else the page's address. A request
        // already marked blob, in any letter case, keeps its fields unchanged.
        request.method = QStringLiteral("BLOB");
        request.body = request.url;
        request.url = request.referer.value_or(pageUrl().toString(QUrl::FullyEncoded));
    }
    // The key is method, address and body joined by '|'; for a GET of address U with no body it is
    // "GET|U|". The same key within 3000 ms of the last accepted one is dropped, and a dropped
    // repeat does not move the time. So requests at 0, 2000 and 3500 ms give one drop, at 2000.
    const QString key =
        request.method + u'|' + request.url + u'|' + request.body.value_or(QString());
    const auto now = m_clock();
    if (m_lastDownloadKey == key && m_lastDownloadAt && now - *m_lastDownloadAt < repeatWindow)
        co_return;
    m_lastDownloadKey = key;
    m_lastDownloadAt = now;
    const int download = startDownload();
    setStatus(AppStatus::downloading(request.url));

    // Every use of the screen after a wait goes through `self`: the user may leave browser
    // mode while the file is fetched or saved, and the flow then finishes without the screen.
    QPointer<BrowserController> self(this);
    // The services are copied into QPointers before the first wait, so a service deleted meanwhile
    // reads as null instead of dangling.
    QPointer<FileOutput> fileOutput = m_fileOutput;
    QPointer<ResultPresenter> presenter = m_presenter;
    QPointer<BrowserProfile> profile = m_profile;
    std::optional<SavedDownload> saved;
    QString error;
    try {
        // Both services are checked before any wait; the thrown text ends up as the error shown to
        // the user.
        if (!fileOutput || !m_profile)
            throw std::runtime_error("browser mode has no file output or web profile");
        FetchRequest fetch;
        // With no referer given, the home address is sent as the referer.
        fetch.referer = request.referer.value_or(m_profile->homeUrl().toString());
        fetch.fileName = request.fileName;
        fetch.url = request.url;
        fetch.method = request.method;
        fetch.body = request.body;
        fetch.cookies = gatherCookies(request).pairs();
        setStatus(AppStatus::fetching());
        // This is the only wait in the try block: any standard exception from fetchAndSave becomes
        // the error text and leaves saved empty.
        saved = co_await fileOutput->fetchAndSave(std::move(fetch));
    } catch (const std::exception &failure) {
        error = QString::fromUtf8(failure.what());
    }
    // What the answer set reaches the page as if the engine had fetched it: pages learn
    // of a finished download from such a cookie (jQuery's fileDownload does).
    if (saved && profile)
        profile->keepCookies(saved->cookies, saved->cookieOrigin);
    // Only the captured pointers are passed on, because the controller may already be gone by this
    // point.
    co_await showOutcome(self, presenter, download, request.url, std::move(saved), error);
}

QCoro::Task<> BrowserController::completeEngineDownload(QWebEngineDownloadRequest *download)
{
    // Accepted before the notice returns, or the engine drops the download: into a folder of
    // the program's own, from which the file is saved as any other.
    auto folder = std::make_shared<QTemporaryDir>(QDir::tempPath() +
                                                  QStringLiteral("/zemvista-engine-XXXXXX"));
    // The folder lives in the coroutine frame, so it and anything left in it are removed when this
    // flow ends.
    download->setDownloadDirectory(folder->path());
    // A fixed file name is enough, because the folder is unique to this download.
    download->setDownloadFileName(QStringLiteral("indirilen"));
    download->accept();

    const QString url = download->url().toString(QUrl::FullyEncoded);
    const QString fileName = download->suggestedFileName();
    const int number = startDownload();
    setStatus(AppStatus::downloading(url));
    // Both statuses are set back to back; each emits statusChanged, and the strip ends on the
    // fetching status.
    setStatus(AppStatus::fetching());

    QPointer<BrowserController> self(this);
    QPointer<FileOutput> fileOutput = m_fileOutput;
    QPointer<ResultPresenter> presenter = m_presenter;
    QPointer<QWebEngineDownloadRequest> engine(download);
    std::optional<SavedDownload> saved;
    QString error;
    try {
        // The engine's download outlives the screen, not the web profile.
        while (engine && !engine->isFinished())
            co_await qCoro(engine.data(), &QWebEngineDownloadRequest::isFinishedChanged,
                           std::chrono::seconds(1));
        // A download object deleted before it finished ends as an error shown to the user.
        if (!engine)
            throw std::runtime_error("Web görünümü indirmeyi bitiremeden kapandı.");
        // An interrupted or cancelled download is reported with the engine's own reason text.
        if (engine->state() != QWebEngineDownloadRequest::DownloadCompleted)
            throw std::runtime_error(
                ("Web görünümü dosyayı indiremedi: " + engine->interruptReasonString())
                    .toStdString());
        // The file is read back from where the engine wrote it and removed at once.
        QFile file(QDir(engine->downloadDirectory()).filePath(engine->downloadFileName()));
        if (!file.open(QIODevice::ReadOnly))
            throw std::runtime_error(file.errorString().toStdString());
        QByteArray bytes = file.readAll();
        file.close();
        file.remove();
        // The file output is checked only after the waits, because it may have been deleted while
        // the engine was downloading.
        if (!fileOutput)
            throw std::runtime_error("browser mode has no file output");
        // The name saved under is the engine's suggestion, read before the wait.
        saved = co_await fileOutput->saveReceived(fileName, std::move(bytes));
    } catch (const std::exception &failure) {
        error = QString::fromUtf8(failure.what());
    }
    co_await showOutcome(self, presenter, number, url, std::move(saved), error);
}

QCoro::Task<> BrowserController::showOutcome(QPointer<BrowserController> self,
                                             QPointer<ResultPresenter> presenter, int download,
                                             QString url, std::optional<SavedDownload> saved,
                                             QString error)
{
    if (!saved) {
        // On failure, the controller, if it still exists, gets the failed status and a snack bar;
        // otherwise the presenter shows the message; with neither, the failure is only logged.
        const QString shown = shownError(error, url);
        qCWarning(lcBrowser).noquote() << "[download] failed:" << shortUrl(url) << "-" << shown;
        if (self) {
            self->setStatus(AppStatus::downloadFailed(shown));
            Q_EMIT self->snackBarRequested(downloadErrorPrefix + shown);
        } else if (presenter) {
            presenter->showMessage(downloadErrorPrefix + shown);
        }
        co_return;
    }
    qCInfo(lcBrowser).noquote() << "[download] saved" << saved->savedPath;
    // When the screen is gone, the presenter shows the saved result directly; no sheet is opened
    // and no status is set.
    if (!self) {
        if (presenter)
            presenter->showSaved(*saved);
        co_return;
    }
    const AppStatus done = AppStatus::saved(saved->fileName);
    self->setStatus(done);

    // The sheet is registered before the signal is emitted, so a screen that closes the sheet
    // during the emit still finds its promise.
    const int sheet = ++self->m_lastSheet;
    QFuture<void> closed = self->sheetClosed(sheet);
    Q_EMIT self->repairSheetRequested(QVariant::fromValue(*saved), sheet);
    // The SavedDownload now lives in the signal's variant, so the frame's copy is released before
    // the long wait.
    saved.reset();
    // This wait resumes when finishRepairSheet or the destructor finishes the promise.
    co_await closed;
    if (!self)
        co_return;
    // A precise timer: the status row never turns back early.
    QTimer pause;
    pause.setTimerType(Qt::PreciseTimer);
    pause.setSingleShot(true);
    // The pause is readyDelay, 2000 ms.
    pause.start(readyDelay);
    co_await pause;
    // Only while the strip still tells of this download and no other has started since.
    if (self && self->m_downloadsStarted == download && self->m_status == done)
        self->setStatus(AppStatus::ready());
}
