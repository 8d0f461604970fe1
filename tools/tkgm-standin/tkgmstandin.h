// A loopback stand-in for the land registry: serves the web application's static province
// list and the GIS web API from fixture files, a web parcel-query page of its own
// (StandinWebApp), and records every request it receives.
// Tests start it in-process on port 0; tools/tkgm-standin/main.cpp runs it for offline use.
//
// Fixture rules beyond plain lists: parcels not in the fixtures answer 404 with a "Message";
// neighbourhood 999999 answers every parcel query with the daily-limit refusal (403); in
// neighbourhood 131005 (Kazımdirik, İzmir / Bornova) every block and parcel written in digits
// exists, so that batches of any size find their parcels; paths the registry does not have
// answer 404 with an HTML page. Answers that misbehave on purpose are in hostileroutes.h.
//
// The daily-limit switch counts the API's answers (lists, parcel queries, downloads; not the
// web application's files) and refuses every request after the given number, as the registry
// does when an address has used up its day, until the date changes or newDay() is called
// (also reachable as the path "/standin/new-day").
#pragma once

#include "recordedrequest.h"

#include <QByteArray>
#include <QDate>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>

#include <memory>
#include <optional>

class QHttpServerRequest;
class QTcpSocket;
class StandinHttpServer;
class StandinWebApp;

// An answer of the stand-in.
struct StandinResponse
{
    int statusCode = 200;
    QByteArray body;
    QByteArray contentType = QByteArrayLiteral("application/json; charset=utf-8");
    QList<std::pair<QByteArray, QByteArray>> extraHeaders;
};

class TkgmStandin final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TkgmStandin)

public:
    static constexpr quint16 defaultPort = 8181;
    static constexpr int dailyLimitNeighbourhood = 999999;
    static constexpr int everyParcelNeighbourhood = 131005;

    explicit TkgmStandin(QObject *parent = nullptr);
    ~TkgmStandin() override;

    // Listens on 127.0.0.1 only; port 0 picks a free port. False when the port is taken.
    [[nodiscard]] bool listen(quint16 port = 0);
    [[nodiscard]] quint16 port() const { return m_port; }
    // "http://127.0.0.1:<port>" and "<origin>/megsiswebapi.v3.1/api/".
    [[nodiscard]] QString webOrigin() const;
    [[nodiscard]] QString apiBase() const;

    [[nodiscard]] QList<RecordedRequest> requests() const { return m_requests; }
    void clearRequests() { m_requests.clear(); }

    // Answers every request for `path` (without query, percent-encoding as QUrl normalises
    // it: upper-case hex) with `response` instead of the fixtures, until cleared.
    void setResponse(const QByteArray &path, const StandinResponse &response);
    void clearResponses() { m_overrides.clear(); }

    // After `answers` answers of the API in a day, refuse with the daily-limit message;
    // nullopt lifts the limit.
    void setDailyLimit(std::optional<int> answers);
    // Starts the count of the day again.
    void newDay();
    [[nodiscard]] int answersToday() const { return m_answersToday; }

    // The fixture answer for a percent-encoded request path, without overrides.
    [[nodiscard]] StandinResponse fixtureResponse(const QString &encodedPath) const;

Q_SIGNALS:
    void requestRecorded(const RecordedRequest &request);

private:
    friend class StandinHttpServer;
    void takeBytes(QTcpSocket *socket, const QByteArray &bytes);
    [[nodiscard]] StandinResponse respond(const QHttpServerRequest &request) const;
    // Counts an API request against the day's limit; the refusal once it is used up.
    [[nodiscard]] std::optional<StandinResponse> countAgainstLimit(const QString &encodedPath);

    std::unique_ptr<StandinHttpServer> m_server;
    std::unique_ptr<StandinWebApp> m_webApp;
    quint16 m_port = 0;
    QList<RecordedRequest> m_requests;
    QHash<QByteArray, StandinResponse> m_overrides;
    QHash<QTcpSocket *, QByteArray> m_pending;
    std::optional<int> m_dailyLimit;
    int m_answersToday = 0;
    QDate m_day;
};
