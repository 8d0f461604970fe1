// Usage reports to the backend: each parcel query of the block/parcel tab and each file
// download of the parcel detail view, with its outcome and duration. A report never
// changes what the user sees: it completes when sent or failed, and never throws.
#pragma once

#include "downloadreport.h"
#include "jsonfields.h"
#include "queryreport.h"

#include <QObject>

#include <QCoro/QCoroTask>

class BackendClient;
class SessionController;

class Telemetry final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(Telemetry)

public:
    // Both collaborators outlive the telemetry.
    Telemetry(BackendClient *client, SessionController *session, QObject *parent = nullptr);

    [[nodiscard]] QCoro::Task<> reportQuery(QueryReport report);
    [[nodiscard]] QCoro::Task<> reportDownload(DownloadReport report);

    // The events as sent, every key present in its order, absent values as null.
    [[nodiscard]] static JsonFields queryEvent(const QueryReport &report, const QString &deviceId);
    [[nodiscard]] static JsonFields downloadEvent(const DownloadReport &report,
                                                  const QString &deviceId);

private:
    [[nodiscard]] QCoro::Task<> send(QString path, JsonFields event);

    BackendClient *const m_client;
    SessionController *const m_session;
};
