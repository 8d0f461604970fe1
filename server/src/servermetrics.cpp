/*
 * Counts requests, latencies, sign-in outcomes, stored events and database errors under one mutex
 * and renders them, with the figures passed in at render time, in the Prometheus text format.
 * countRequest first maps each path onto a small fixed set of routes, so label values stay bounded
 * whatever paths clients send. The counters only grow for the life of the object. render reads
 * them under the same lock and sorts keys, so the order of lines stays the same between scrapes.
 */
#include "servermetrics.h"

#include <buildsettings.h>

#include <QLocale>
#include <QStringList>

#include <algorithm>

namespace {

const QStringList apiRoutes = {u"/api/auth/login"_qs, u"/api/auth/refresh"_qs,
                               u"/api/auth/logout"_qs, u"/api/telemetry/query"_qs,
                               u"/api/telemetry/download"_qs};
// The panel's pages; what lies below one (a user's actions) counts as the page.
const QStringList panelRoutes = {u"/admin/login"_qs, u"/admin/logout"_qs, u"/admin/password"_qs,
                                 u"/admin/users"_qs, u"/admin/usage"_qs};

// Shortest text that reads back as the same double, e.g. 0.25 prints as 0.25 with no trailing
// digits.
QByteArray number(double value)
{
    return QString::number(value, 'g', QLocale::FloatingPointShortest).toLatin1();
}

// A label value as the text format wants it; route labels are the service's own, but the
// escaping keeps the format right whatever they become.
QByteArray labelValue(const QString &value)
{
    QByteArray out = value.toUtf8();
    // Backslashes are doubled first; doing it after the quote escape would double the backslashes
    // that escape adds.
    out.replace('\\', "\\\\").replace('"', "\\\"").replace('\n', "\\n");
    return '"' + out + '"';
}

void header(QByteArray &out, const char *name, const char *type, const char *help)
{
    out += QByteArray("# HELP ") + name + ' ' + help + "\n# TYPE " + name + ' ' + type + '\n';
}

}  // namespace

ServerMetrics::ServerMetrics(qint64 startedAtMs) : m_startedAtMs(startedAtMs) {}

QString ServerMetrics::routeOf(const QString &path)
{
    if (path == u"/healthz"_qs || path == u"/metrics"_qs || path == u"/"_qs)
        return path;
    if (apiRoutes.contains(path))
        return path;
    if (path.startsWith(u"/api/"_qs))
        return u"/api/other"_qs;
    for (const QString &route : panelRoutes) {
        // A page or anything below it counts as the page, e.g. /admin/users/7/disable becomes
        // /admin/users; the '/' check keeps /admin/usersx from matching.
        if (path == route || path.startsWith(route + u'/'))
            return route;
    }
    // Other panel paths pool under /admin and everything else under other, e.g. /adminx becomes
    // other.
    if (path == u"/admin"_qs || path.startsWith(u"/admin/"_qs))
        return u"/admin"_qs;
    return u"other"_qs;
}

void ServerMetrics::countRequest(const QByteArray &method, const QString &path, int status,
                                 std::chrono::nanoseconds elapsed)
{
    const QString route = routeOf(path);
    const double seconds = std::chrono::duration<double>(elapsed).count();
    // lower_bound picks the first bucket bound not below the time, so a bound counts times equal
    // to it, as le means; a time above every bound fills no bucket and shows only in +Inf, count
    // and sum.
    const auto bucket = std::lower_bound(buckets.cbegin(), buckets.cend(), seconds);
    const bool post = method == "POST";

    // Route, seconds and bucket are worked out before the lock, so only the counter updates hold
    // it.
    const std::lock_guard lock(m_mutex);
    ++m_requests[{route, status}];
    Latency &latency = m_latency[route];
    if (bucket != buckets.cend())
        ++latency.counts[std::size_t(bucket - buckets.cbegin())];
    ++latency.count;
    latency.sum += seconds;

    if (post && (route == u"/api/auth/login"_qs || route == u"/admin/login"_qs)) {
        // A panel sign-in that succeeds redirects with 303 and the program's answers 200; other
        // statuses such as 400 count in no outcome.
        const Via via = route == u"/admin/login"_qs ? Panel : Program;
        const int accepted = via == Panel ? 303 : 200;
        if (status == accepted)
            ++m_signIns[via][Accepted];
        else if (status == 401 || status == 403)
            ++m_signIns[via][Refused];
        else if (status == 429)
            ++m_signIns[via][RateLimited];
        else if (status == 503)
            ++m_signIns[via][Busy];
    }
    // Only a 202 counts as stored, so refused or failed posts leave these counters alone.
    if (post && status == 202 && route == u"/api/telemetry/query"_qs)
        ++m_queriesStored;
    if (post && status == 202 && route == u"/api/telemetry/download"_qs)
        ++m_downloadsStored;
}

void ServerMetrics::countDatabaseError()
{
    const std::lock_guard lock(m_mutex);
    ++m_databaseErrors;
}

QByteArray ServerMetrics::render(const Snapshot &snapshot) const
{
    const std::lock_guard lock(m_mutex);
    QByteArray out;

    header(out, "zemvista_http_requests_total", "counter",
           "Requests answered, by route and status.");
    auto requests = m_requests.keys();
    std::sort(requests.begin(), requests.end());
    for (const auto &key : requests) {
        out += "zemvista_http_requests_total{route=" + labelValue(key.first) + ",status=\"" +
               QByteArray::number(key.second) + "\"} " + QByteArray::number(m_requests[key]) + '\n';
    }

    header(out, "zemvista_http_request_duration_seconds", "histogram",
           "Time from a request's arrival to its answer, by route.");
    auto routes = m_latency.keys();
    std::sort(routes.begin(), routes.end());
    for (const QString &route : routes) {
        const Latency &latency = m_latency[route];
        const QByteArray name = "zemvista_http_request_duration_seconds";
        const QByteArray label = "route=" + labelValue(route);
        qint64 cumulative = 0;
        // Counts are kept per bucket and summed here, since each bucket line must include all
        // smaller ones; e.g. counts 3, 1, 0 print as 3, 4, 4.
        for (std::size_t i = 0; i < buckets.size(); ++i) {
            cumulative += latency.counts[i];
            out += name + "_bucket{" + label + ",le=\"" + number(buckets[i]) + "\"} " +
                   QByteArray::number(cumulative) + '\n';
        }
        // +Inf equals the total, which also holds the times past the largest bound.
        out +=
            name + "_bucket{" + label + ",le=\"+Inf\"} " + QByteArray::number(latency.count) + '\n';
        out += name + "_sum{" + label + "} " + number(latency.sum) + '\n';
        out += name + "_count{" + label + "} " + QByteArray::number(latency.count) + '\n';
    }

    header(out, "zemvista_signins_total", "counter",
           "Sign-ins of the program (via=\"program\") and the admin panel (via=\"panel\"), by "
           "outcome.");
    const char *vias[] = {"program", "panel"};
    const char *outcomes[] = {"accepted", "refused", "rate_limited", "busy"};
    // Every via and outcome pair is printed, zeros included, so each series is present from the
    // first render.
    for (int via = 0; via < ViaCount; ++via) {
        for (int outcome = 0; outcome < OutcomeCount; ++outcome) {
            out += QByteArray("zemvista_signins_total{via=\"") + vias[via] + "\",outcome=\"" +
                   outcomes[outcome] + "\"} " + QByteArray::number(m_signIns[via][outcome]) + '\n';
        }
    }

    header(out, "zemvista_telemetry_events_stored_total", "counter",
           "Usage events of the program stored, by kind.");
    out += "zemvista_telemetry_events_stored_total{kind=\"query\"} " +
           QByteArray::number(m_queriesStored) + '\n';
    out += "zemvista_telemetry_events_stored_total{kind=\"download\"} " +
           QByteArray::number(m_downloadsStored) + '\n';

    header(out, "zemvista_database_errors_total", "counter",
           "Database work that failed (a statement, a connection, a transaction).");
    out += "zemvista_database_errors_total " + QByteArray::number(m_databaseErrors) + '\n';

    // When the snapshot lacks a figure, its metric is left out entirely, with its HELP and TYPE
    // lines.
    if (snapshot.sessionsActive) {
        header(out, "zemvista_sessions_active", "gauge",
               "Sessions of the program neither ended nor idle beyond the refresh token's "
               "lifetime.");
        out += "zemvista_sessions_active " + QByteArray::number(*snapshot.sessionsActive) + '\n';
    }

    if (snapshot.connections) {
        const HttpServer::Figures &figures = *snapshot.connections;
        header(out, "zemvista_http_connections_open", "gauge", "Client connections held.");
        out +=
            "zemvista_http_connections_open " + QByteArray::number(figures.connectionsOpen) + '\n';
        header(out, "zemvista_http_connections_refused_total", "counter",
               "Connections answered 503 and closed at a cap, by the setting that set it.");
        out += "zemvista_http_connections_refused_total{cap=\"max-connections\"} " +
               QByteArray::number(figures.refusedAtTotalCap) + '\n';
        out += "zemvista_http_connections_refused_total{cap=\"max-connections-per-address\"} " +
               QByteArray::number(figures.refusedAtAddressCap) + '\n';
        header(out, "zemvista_http_requests_timed_out_total", "counter",
               "Requests not sent whole within request-timeout, answered 408.");
        out += "zemvista_http_requests_timed_out_total " +
               QByteArray::number(figures.requestsTimedOut) + '\n';
    }

    // The value is a constant 1; the version travels in the label.
    header(out, "zemvista_build_info", "gauge", "The running version; always 1.");
    out +=
        "zemvista_build_info{version=" + labelValue(QString::fromLatin1(BuildSettings::version)) +
        "} 1\n";
    header(out, "process_start_time_seconds", "gauge", "Start of the service, in Unix seconds.");
    // Milliseconds become fractional seconds, e.g. 1500 ms prints as 1.5.
    out += "process_start_time_seconds " + number(double(m_startedAtMs) / 1000) + '\n';
    return out;
}
