// A new window a page asked for, open in a hidden view of its own: the engine can only hand
// such a request over whole, with its method and body, to a view of its own. Its first
// navigation decides what becomes of it. Anything but a submitted form opens in the browser
// screen's view by its address (nothing has been sent yet), as the one view shows everything.
// A submitted form (a POST, as a rule) goes on in its own view: a file it answers with is a
// download of the engine's (BrowserController::takeOverDownload) and the window goes; a page
// it answers with is shown in the window. Lives as long as the window.
#pragma once

#include <QObject>
#include <QPointer>
#include <QUrl>
#include <QVariant>
#include <QWebEngineLoadingInfo>
#include <QWebEngineNavigationRequest>

#include <chrono>
#include <functional>

class NewWindow final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(NewWindow)

public:
    static constexpr std::chrono::milliseconds closeDelay{5000};

    NewWindow(QObject *window, QObject *view, std::function<void(const QUrl &)> openHere);

private Q_SLOTS:
    void onNavigationRequested(QWebEngineNavigationRequest *request);
    void onLoadingChanged(const QWebEngineLoadingInfo &info);

private:
    void close();

    QPointer<QObject> m_window;
    std::function<void(const QUrl &)> m_openHere;
    bool m_decided = false;
};
