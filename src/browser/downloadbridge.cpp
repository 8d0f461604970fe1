#include "downloadbridge.h"

#include "browsercontroller.h"
#include "browserlog.h"
#include "downloadrequest.h"

#include <QPromise>

#include <QCoro/QCoroTask>

#include <memory>

namespace {

QFuture<QVariantMap> answered(const QVariantMap &answer)
{
    QPromise<QVariantMap> promise;
    promise.start();
    promise.addResult(answer);
    promise.finish();
    return promise.future();
}

}  // namespace

DownloadBridge::DownloadBridge(BrowserController *controller)
    : QObject(controller), m_controller(controller)
{
}

QFuture<QVariantMap> DownloadBridge::callHandler(const QString &name, const QJsonValue &argument)
{
    if (name != handlerName) {
        qCWarning(lcBrowser).noquote() << "[bridge] no native handler named" << name;
        return answered({});
    }
    const std::optional<DownloadRequest> request = DownloadRequest::fromJson(argument);
    if (!request || !m_controller)
        return answered({});
    const QUrl page = m_controller->pageUrl();
    if (!m_controller->profile() || !m_controller->profile()->isLandRegistryHost(page.host())) {
        qCWarning(lcBrowser).noquote()
            << "[zemvistaDownload] refused: the page" << page.toString(QUrl::FullyEncoded)
            << "is not the land registry's; report for" << request->url << "ignored";
        return answered({});
    }

    // A promise dropped unanswered would leave the channel reading a result that is not there.
    std::shared_ptr<QPromise<QVariantMap>> promise(new QPromise<QVariantMap>,
                                                   [](QPromise<QVariantMap> *unanswered) {
                                                       if (!unanswered->future().isFinished()) {
                                                           unanswered->addResult(QVariantMap());
                                                           unanswered->finish();
                                                       }
                                                       delete unanswered;
                                                   });
    promise->start();
    QFuture<QVariantMap> future = promise->future();
    [](QCoro::Task<> flow, std::shared_ptr<QPromise<QVariantMap>> promise) -> QCoro::Task<> {
        co_await std::move(flow);
        promise->addResult(QVariantMap{{QStringLiteral("ok"), true}});
        promise->finish();
    }(m_controller->handleDownload(*request), promise);
    return future;
}
