// The browser screen's state and actions: the web view's events (load start, progress and
// end, load errors, the page's console, navigation decisions, new windows, download
// notices), the app bar's actions, and the download flow that every caught download runs
// through — fetched with the page's cookies (or, where that cannot be done again exactly,
// completed by the engine), repaired, saved, shown in the result sheet. The status, progress
// and history flags are what the screen shows.
#pragma once

#include "appstatus.h"
#include "browserprofile.h"
#include "downloadrequest.h"

#include <fileoutput.h>
#include <resultpresenter.h>

#include <QtQml/qqmlregistration.h>
#include <QFuture>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QUrl>
#include <QVariant>
#include <QWebEngineDownloadRequest>
#include <QWebEngineLoadingInfo>
#include <QWebEngineNavigationRequest>

#include <QCoro/QCoroTask>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class DownloadBridge;
class QQmlWebChannel;
template <typename T>
class QPromise;

class BrowserController : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(BrowserProfile *profile READ profile WRITE setProfile NOTIFY servicesChanged)
    Q_PROPERTY(FileOutput *fileOutput READ fileOutput WRITE setFileOutput NOTIFY servicesChanged)
    // Shows the outcome of a download that outlived the screen.
    Q_PROPERTY(ResultPresenter *presenter READ presenter WRITE setPresenter NOTIFY servicesChanged)
    Q_PROPERTY(AppStatus status READ status NOTIFY statusChanged)
    // Page-load progress, 0 to 1.
    Q_PROPERTY(qreal progress READ progress NOTIFY progressChanged)
    // The history as of the last finished page load.
    Q_PROPERTY(bool canGoBack READ canGoBack NOTIFY historyChanged)
    Q_PROPERTY(bool canGoForward READ canGoForward NOTIFY historyChanged)

public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;

    static inline const QString downloadErrorPrefix = QStringLiteral("İndirme hatası: ");
    static constexpr std::chrono::milliseconds repeatWindow{3000};
    static constexpr std::chrono::milliseconds readyDelay{2000};

    explicit BrowserController(QObject *parent = nullptr);
    ~BrowserController() override;

    [[nodiscard]] BrowserProfile *profile() const { return m_profile; }
    void setProfile(BrowserProfile *profile);
    [[nodiscard]] FileOutput *fileOutput() const { return m_fileOutput; }
    void setFileOutput(FileOutput *fileOutput);
    [[nodiscard]] ResultPresenter *presenter() const { return m_presenter; }
    void setPresenter(ResultPresenter *presenter);
    [[nodiscard]] AppStatus status() const { return m_status; }
    [[nodiscard]] qreal progress() const { return m_progress; }
    [[nodiscard]] bool canGoBack() const { return m_canGoBack; }
    [[nodiscard]] bool canGoForward() const { return m_canGoForward; }
    // The address of the page the view shows; empty before it reported its creation.
    [[nodiscard]] QUrl pageUrl() const;
    // For tests: the time the repeat window is measured in.
    void setClock(Clock clock) { m_clock = std::move(clock); }

    // The web view reports its creation: the interception script and the bridge are put
    // in place, and the land registry's web application is loaded.
    Q_INVOKABLE void attachView(QObject *view);

    // Each does nothing before the view reported its creation.
    Q_INVOKABLE void goBack();
    Q_INVOKABLE void goForward();
    Q_INVOKABLE void reload();
    Q_INVOKABLE void goHome();

    // 0 info, 1 warning, 2 error, as the view numbers its console levels.
    Q_INVOKABLE void logConsoleMessage(int level, const QString &message);
    // The web view would download a file itself: it is fetched natively instead when its
    // request was a GET the engine sent; anything else (a form posted in a frame, an answer
    // of the page's service worker, in-memory data) the engine completes into a file of the
    // program's, which then goes through the same save dialog, repair and sheet.
    Q_INVOKABLE void takeOverDownload(QWebEngineDownloadRequest *download);
    // Opens an address in the screen's view.
    Q_INVOKABLE void openInThisView(const QUrl &url);
    // A page asked for a new window, which the screen opened in `view`, hidden in `window`.
    // Its first navigation decides: anything but a submitted form opens in the screen's view
    // by its address, as the one view shows everything; a submitted form (a POST, as a rule)
    // goes on there with its method and body, so that a file it answers with is saved and a
    // page it answers with is shown in the window.
    Q_INVOKABLE void carryNewWindow(QObject *window, QObject *view);
    // The screen tells that the repair result sheet it opened for `sheet` has been closed.
    Q_INVOKABLE void finishRepairSheet(int sheet);

    // The download flow for one caught download. Never fails: every failure is shown to the
    // user. Ends after the result sheet was closed and the pause after it.
    QCoro::Task<> handleDownload(DownloadRequest request);

    // Load errors that are the outcome of a stopped or cancelled navigation.
    [[nodiscard]] static bool isIgnoredLoadError(const QString &description);
    // The interception script as the page runs it.
    [[nodiscard]] static QString interceptorScript();

Q_SIGNALS:
    void servicesChanged();
    void statusChanged();
    void progressChanged();
    void historyChanged();
    void snackBarRequested(const QString &text);
    // The screen opens the repair result sheet for this SavedDownload and calls
    // finishRepairSheet(sheet) once it is closed.
    void repairSheetRequested(const QVariant &savedDownload, int sheet);

private Q_SLOTS:
    void onLoadingChanged(const QWebEngineLoadingInfo &info);
    void onLoadProgressChanged();
    void onNavigationRequested(QWebEngineNavigationRequest *request);

private:
    // A download starts: its number; a later one cancels the earlier one's wait for "Hazır".
    int startDownload();
    // Status, sheet or snack bar, and the pause before "Hazır"; on whichever screen is current
    // when the flow's own has gone.
    static QCoro::Task<> showOutcome(QPointer<BrowserController> self,
                                     QPointer<ResultPresenter> presenter, int download, QString url,
                                     std::optional<SavedDownload> saved, QString error);
    QCoro::Task<> completeEngineDownload(QWebEngineDownloadRequest *download);
    void setStatus(const AppStatus &status);
    void setProgress(qreal progress);
    void loadStarted(const QString &url);
    void loadStopped();
    void loadFailed(const QString &description);
    void updateHistory();
    [[nodiscard]] CookieMap gatherCookies(const DownloadRequest &request) const;
    [[nodiscard]] QFuture<void> sheetClosed(int sheet);

    QPointer<BrowserProfile> m_profile;
    QPointer<FileOutput> m_fileOutput;
    QPointer<ResultPresenter> m_presenter;
    QPointer<QObject> m_view;
    DownloadBridge *m_bridge = nullptr;
    QQmlWebChannel *m_channel = nullptr;

    AppStatus m_status;
    qreal m_progress = 0;
    bool m_canGoBack = false;
    bool m_canGoForward = false;
    std::optional<QString> m_lastDownloadKey;
    std::optional<std::chrono::steady_clock::time_point> m_lastDownloadAt;
    int m_downloadsStarted = 0;
    Clock m_clock = [] {
        return std::chrono::steady_clock::now();
    };
    // Navigations taken over: the engine still reports their start and their abort.
    QSet<QString> m_takenOver;
    int m_lastSheet = 0;
    QHash<int, std::shared_ptr<QPromise<void>>> m_openSheets;
};
