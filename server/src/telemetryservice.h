// Usage events from the program: a parcel query or a parcel file download, each stored with
// the user and session of its access token and the time the server received it.
//
// Every key of an event must be present with its JSON type (null where the program may send
// null); keys the service does not know are ignored, so that newer programs can add some.
#pragma once

#include "clock.h"
#include "records.h"

#include <QJsonObject>

#include <QCoro/QCoroTask>

#include <variant>

class Database;

class TelemetryService final
{
    Q_DISABLE_COPY_MOVE(TelemetryService)

public:
    // PasswordChangeRequired: the session's password must be changed before anything else.
    enum class Status { Accepted, Invalid, Unauthorized, PasswordChangeRequired };
    struct Outcome
    {
        Status status = Status::Accepted;
        QString message;  // why an event is invalid
    };

    TelemetryService(Database &database, const Clock &clock);

    // The event, or a Turkish sentence naming the first key that is missing or of a wrong type.
    [[nodiscard]] static std::variant<QueryEvent, QString> readQuery(const QJsonObject &object);
    [[nodiscard]] static std::variant<DownloadEvent, QString> readDownload(
        const QJsonObject &object);

    // Whether the access token is one the events would be accepted with.
    [[nodiscard]] QCoro::Task<bool> validToken(QString accessToken);

    [[nodiscard]] QCoro::Task<Outcome> submitQuery(QString accessToken, QJsonObject object);
    [[nodiscard]] QCoro::Task<Outcome> submitDownload(QString accessToken, QJsonObject object);

private:
    Database &m_database;
    const Clock &m_clock;
};
