#include "newwindow.h"

#include "browserlog.h"

#include <QTimer>

NewWindow::NewWindow(QObject *window, QObject *view, std::function<void(const QUrl &)> openHere)
    : QObject(window), m_window(window), m_openHere(std::move(openHere))
{
    connect(view, SIGNAL(navigationRequested(QWebEngineNavigationRequest *)), this,
            SLOT(onNavigationRequested(QWebEngineNavigationRequest *)));
    connect(view, SIGNAL(loadingChanged(QWebEngineLoadingInfo)), this,
            SLOT(onLoadingChanged(QWebEngineLoadingInfo)));
}

void NewWindow::onNavigationRequested(QWebEngineNavigationRequest *request)
{
    if (m_decided || !request->isMainFrame())
        return;
    m_decided = true;
    if (request->navigationType() == QWebEngineNavigationRequest::FormSubmittedNavigation) {
        qCInfo(lcBrowser).noquote()
            << "[newWindow] form sent in a window of its own:" << request->url().toString();
        return;
    }
    request->reject();
    m_openHere(request->url());
    close();
}

void NewWindow::onLoadingChanged(const QWebEngineLoadingInfo &info)
{
    if (!m_decided || !m_window)
        return;
    switch (info.status()) {
        case QWebEngineLoadingInfo::LoadStartedStatus:
            return;
        case QWebEngineLoadingInfo::LoadSucceededStatus:
            m_window->setProperty("visible", true);
            return;
        case QWebEngineLoadingInfo::LoadStoppedStatus:
        case QWebEngineLoadingInfo::LoadFailedStatus:
            // The server's own error page is a page too.
            if (info.errorDomain() == QWebEngineLoadingInfo::HttpStatusCodeDomain) {
                m_window->setProperty("visible", true);
                return;
            }
            // A download ends the window's navigation. The engine announces it a moment later,
            // and only while the window's view is still there; once started it goes on without.
            if (!m_window->property("visible").toBool())
                QTimer::singleShot(closeDelay, this, &NewWindow::close);
            return;
    }
}

void NewWindow::close()
{
    if (m_window)
        m_window->deleteLater();
}
