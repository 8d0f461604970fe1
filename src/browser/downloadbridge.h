// The one object the web page can reach: published on the web channel as "zemvista", its one
// call takes a native handler's name and one argument. The page's interception script calls
// the handler "zemvistaDownload" with each download it caught. Any script on any page in the
// view can reach the channel, so a report counts only while the page shown is one of the
// land registry's; every other call is answered with nothing and does nothing. Answers come
// at once, while the page that asked is still there.
#pragma once

#include <QJsonValue>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantMap>

class BrowserController;

class DownloadBridge final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(DownloadBridge)

public:
    static inline const QString handlerName = QStringLiteral("zemvistaDownload");

    explicit DownloadBridge(BrowserController *controller);

    // Answers {"ok": true} once the download flow has taken the report over; an empty object
    // for a call that was not honoured.
    Q_INVOKABLE QVariantMap callHandler(const QString &name, const QJsonValue &argument);

private:
    QPointer<BrowserController> m_controller;
};
