#include "downloadbridge.h"

#include "browsercontroller.h"
#include "browserlog.h"
#include "downloadrequest.h"

DownloadBridge::DownloadBridge(BrowserController *controller)
    : QObject(controller), m_controller(controller)
{
}

QVariantMap DownloadBridge::callHandler(const QString &name, const QJsonValue &argument)
{
    if (name != handlerName) {
        qCWarning(lcBrowser).noquote() << "[bridge] no native handler named" << name;
        return {};
    }
    const std::optional<DownloadRequest> request = DownloadRequest::fromJson(argument);
    if (!request || !m_controller)
        return {};
    const QUrl page = m_controller->pageUrl();
    if (!m_controller->profile() || !m_controller->profile()->isLandRegistryHost(page.host())) {
        qCWarning(lcBrowser).noquote()
            << "[zemvistaDownload] refused: the page" << page.toString(QUrl::FullyEncoded)
            << "is not the land registry's; report for" << shortUrl(request->url) << "ignored";
        return {};
    }
    // The flow goes on without the page: it may well have gone to another document by the
    // time the file is saved, and an answer then would land in that one.
    m_controller->handleDownload(*request);
    return {{QStringLiteral("ok"), true}};
}
