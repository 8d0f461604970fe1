#include "tkgmstandin.h"

#include "hostileroutes.h"
#include "standinwebapp.h"

#include <QAbstractHttpServer>
#include <QFile>
#include <QHash>
#include <QHostAddress>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrl>

#include <functional>

namespace {

// Compared against the fully encoded request path, and appended to webOrigin() by apiBase().
const QString apiPrefix = QStringLiteral("/megsiswebapi.v3.1/api/");
const QString provinceListPath =
    QStringLiteral("/app/modules/administrativeQuery/data/ilListe.json");

// Fixtures come from the Qt resource tree; a missing file aborts the process through qFatal
// instead of giving an answer.
QByteArray fixture(const QString &name)
{
    QFile file(QStringLiteral(":/tkgm-standin/data/") + name);
    if (!file.open(QIODevice::ReadOnly))
        qFatal("tkgm-standin: fixture %s is missing", qPrintable(name));
    return file.readAll();
}

// Text that is not a JSON object parses to an empty object, so every lookup in it then misses.
QJsonObject fixtureObject(const QString &name)
{
    return QJsonDocument::fromJson(fixture(name)).object();
}

// Any value that is not an object is serialised as an array, so a scalar would become "[]". The
// content type stays the struct's default JSON type.
StandinResponse json(const QJsonValue &value, int statusCode = 200)
{
    StandinResponse response;
    response.statusCode = statusCode;
    response.body = value.isObject()
                        ? QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact)
                        : QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact);
    return response;
}

StandinResponse notFoundPage()
{
    StandinResponse response;
    response.statusCode = 404;
    response.contentType = QByteArrayLiteral("text/html; charset=utf-8");
    response.body = QByteArrayLiteral(
        "<!DOCTYPE html>\r\n<html><head><title>404 - File or directory not found.</title></head>"
        "<body><h2>404 - File or directory not found.</h2></body></html>\r\n");
    return response;
}

// A list answer keyed by the parent's id; parents without data get an empty collection, as
// the address register does where its coverage ends.
StandinResponse keyedList(const QString &fixtureName, const QString &parentId)
{
    const QJsonValue answer = fixtureObject(fixtureName).value(parentId);
    // A key that is present but holds a non-object value also falls through to the empty
    // collection.
    if (answer.isObject())
        return json(answer);
    return json(QJsonObject{{QStringLiteral("type"), QStringLiteral("FeatureCollection")},
                            {QStringLiteral("features"), QJsonArray()}});
}

// The body is a quoted JSON string under the default JSON content type, so clients parse it as
// JSON.
StandinResponse dailyLimitRefusal()
{
    StandinResponse response;
    response.statusCode = 403;
    response.body = QStringLiteral("\"Günlük sorgu limitini aştınız.\"").toUtf8();
    return response;
}

// Allowing at most nine ASCII digits keeps toInt() inside int range, since 999999999 fits. The
// empty string is rejected.
bool isDigits(const QString &text)
{
    if (text.isEmpty() || text.size() > 9)
        return false;
    for (QChar c : text) {
        if (c < u'0' || c > u'9')
            return false;
    }
    return true;
}

// A parcel of the neighbourhood where every block and parcel in digits exists.
std::optional<QJsonObject> everyParcel(const QStringList &ids)
{
    // ids holds neighbourhood, block and parcel, as in 131005/12/34.
    if (ids.value(0) != QString::number(TkgmStandin::everyParcelNeighbourhood) ||
        !isDigits(ids.value(1)) || !isDigits(ids.value(2)))
        return std::nullopt;
    // For block 12 and parcel 34: east = 27.2 + 12 * 0.0004 = 27.2048 and north = 38.46 + 34 *
    // 0.0003 = 38.4702. The modulo keeps large numbers near the base point.
    const double east = 27.2 + ids.at(1).toInt() % 97 * 0.0004;
    const double north = 38.46 + ids.at(2).toInt() % 89 * 0.0003;
    // A closed ring of five points, with the last repeating the first, forming a 0.0003 by 0.0002
    // degree rectangle.
    const QJsonArray ring{QJsonArray{east, north}, QJsonArray{east + 0.0003, north},
                          QJsonArray{east + 0.0003, north + 0.0002},
                          QJsonArray{east, north + 0.0002}, QJsonArray{east, north}};
    // The area is 300 + parcel % 700, which lies between 300 and 999; parcel 34 gives "334".
    return QJsonObject{
        {QStringLiteral("type"), QStringLiteral("Feature")},
        {QStringLiteral("geometry"),
         QJsonObject{{QStringLiteral("type"), QStringLiteral("Polygon")},
                     {QStringLiteral("coordinates"), QJsonArray{ring}}}},
        {QStringLiteral("properties"),
         QJsonObject{{QStringLiteral("ilAd"), QStringLiteral("İzmir")},
                     {QStringLiteral("ilId"), 35},
                     {QStringLiteral("ilceAd"), QStringLiteral("Bornova")},
                     {QStringLiteral("ilceId"), 1203},
                     {QStringLiteral("mahalleAd"), QStringLiteral("Kazımdirik")},
                     {QStringLiteral("mahalleId"), TkgmStandin::everyParcelNeighbourhood},
                     {QStringLiteral("adaNo"), ids.at(1)},
                     {QStringLiteral("parselNo"), ids.at(2)},
                     {QStringLiteral("mevkii"), QStringLiteral("Kazımdirik")},
                     {QStringLiteral("nitelik"), QStringLiteral("Arsa")},
                     {QStringLiteral("alan"), QString::number(300 + ids.at(2).toInt() % 700)},
                     {QStringLiteral("durum"), QStringLiteral("Aktif")},
                     {QStringLiteral("zeminKmdurum"), QStringLiteral("Ana Taşınmaz")}}}};
}

// The format segment picks both the MIME type and the file extension; "shape" is served as a zip.
StandinResponse download(const QStringList &ids, const QString &format)
{
    static const QHash<QString, std::pair<QByteArray, QString>> formats = {
        {QStringLiteral("dxf"), {"application/dxf", QStringLiteral("dxf")}},
        {QStringLiteral("pdf"), {"application/pdf", QStringLiteral("pdf")}},
        {QStringLiteral("kml"), {"application/vnd.google-earth.kml+xml", QStringLiteral("kml")}},
        {QStringLiteral("geojson"), {"application/geo+json", QStringLiteral("geojson")}},
        {QStringLiteral("shape"), {"application/zip", QStringLiteral("zip")}},
    };
    const auto found = formats.constFind(format);
    // Both an unknown format and an unknown parcel get the HTML 404 page, not a JSON message. A
    // parcel passes if it is in the fixtures or is generated by everyParcel.
    if (found == formats.cend() ||
        (!fixtureObject(QStringLiteral("api/parsel.json")).contains(ids.join(QLatin1Char('/'))) &&
         !everyParcel(ids)))
        return notFoundPage();
    StandinResponse response;
    // Each parcel gets the same fixture file for a given format; only the file name differs.
    response.body = fixture(QStringLiteral("download/parsel.") + format);
    response.contentType = found->first;
    // For example 131005_12_34.dxf. It is percent-encoded so that it cannot break the quoted
    // header value.
    const QString fileName = ids.join(QLatin1Char('_')) + QLatin1Char('.') + found->second;
    response.extraHeaders.append(
        {QByteArrayLiteral("Content-Disposition"),
         "attachment; filename=\"" + QUrl::toPercentEncoding(fileName) + '"'});
    return response;
}

// The checks run in order: the daily-limit neighbourhood, then the generated neighbourhood, then
// the fixtures. ids always has three entries because the caller requires four segments.
StandinResponse parcel(const QStringList &ids)
{
    if (ids.first() == QString::number(TkgmStandin::dailyLimitNeighbourhood))
        return dailyLimitRefusal();
    if (const std::optional<QJsonObject> generated = everyParcel(ids))
        return json(*generated);
    const QString key = ids.join(QLatin1Char('/'));
    const QJsonValue answer = fixtureObject(QStringLiteral("api/parsel.json")).value(key);
    if (answer.isObject())
        return json(answer);
    // The key in the message is the decoded neighbourhood/block/parcel path.
    return json(
        QJsonObject{{QStringLiteral("Message"), QStringLiteral("Parsel Bulunamadı: ") + key}}, 404);
}

}  // namespace

// Sees every byte of a connection before the HTTP server parses it, so that requests are
// recorded as sent (QUrl would normalise percent-encoding).
class StandinHttpServer final : public QAbstractHttpServer
{
public:
    explicit StandinHttpServer(TkgmStandin *owner) : m_owner(owner) {}

protected:
    bool handleRequest(const QHttpServerRequest &request, QTcpSocket *socket) override
    {
        // The fully encoded path is used so that the limit and the hostile routes see what the
        // overrides see.
        const QString path = request.url().path(QUrl::FullyEncoded);
        const std::optional<StandinResponse> instead = m_owner->countAgainstLimit(path);
        // A refusal from the limit takes precedence, so hostile routes under the API prefix are
        // also counted and refused.
        if (!instead && serveHostileRoute(*m_owner, path, socket))
            return true;
        const StandinResponse response = instead ? *instead : m_owner->respond(request);
        QHttpServerResponder responder = makeResponder(request, socket);
        responder.writeStatusLine(QHttpServerResponder::StatusCode(response.statusCode));
        responder.writeHeader(QByteArrayLiteral("Content-Type"), response.contentType);
        for (const auto &[name, value] : response.extraHeaders) responder.writeHeader(name, value);
        // Content-Length is taken from the body, so each response is framed explicitly.
        responder.writeHeader(QByteArrayLiteral("Content-Length"),
                              QByteArray::number(response.body.size()));
        responder.writeBody(response.body);
        return true;
    }

    // Left empty because handleRequest returns true for every request.
    void missingHandler(const QHttpServerRequest &, QTcpSocket *) override {}

private:
    TkgmStandin *m_owner;
};

namespace {

// Hands each accepted socket to the HTTP server after hooking its readyRead to the recorder.
class RecordingTcpServer final : public QTcpServer
{
public:
    RecordingTcpServer(TkgmStandin *owner, std::function<void(QTcpSocket *, QByteArray)> onBytes)
        : QTcpServer(owner), m_onBytes(std::move(onBytes))
    {
    }

protected:
    void incomingConnection(qintptr descriptor) override
    {
        // Parented to the server, so a socket that is never collected is still freed with it.
        auto *socket = new QTcpSocket(this);
        if (!socket->setSocketDescriptor(descriptor)) {
            delete socket;
            return;
        }
        // Connected before the HTTP server's own handler, which reads everything available.
        connect(socket, &QTcpSocket::readyRead, this,
                [this, socket] { m_onBytes(socket, socket->peek(socket->bytesAvailable())); });
        // Queued for the HTTP server bound to this listener in listen().
        addPendingConnection(socket);
    }

private:
    std::function<void(QTcpSocket *, QByteArray)> m_onBytes;
};

}  // namespace

TkgmStandin::TkgmStandin(QObject *parent)
    : QObject(parent),
      m_server(std::make_unique<StandinHttpServer>(this)),
      m_webApp(std::make_unique<StandinWebApp>())
{
}

TkgmStandin::~TkgmStandin()
{
    // Closing the connections reports to takeBytes' bookkeeping, which must still exist.
    m_server.reset();
}

bool TkgmStandin::listen(quint16 port)
{
    // The TCP server is parented to this object; when listening fails it is deleted at once and
    // the port stays unchanged.
    auto *tcp = new RecordingTcpServer(
        this, [this](QTcpSocket *socket, const QByteArray &bytes) { takeBytes(socket, bytes); });
    if (!tcp->listen(QHostAddress::LocalHost, port)) {
        qWarning("tkgm-standin: cannot listen on 127.0.0.1:%u: %s", unsigned(port),
                 qPrintable(tcp->errorString()));
        delete tcp;
        return false;
    }
    // Reads back the real port, which matters when port 0 asked for a free one.
    m_port = tcp->serverPort();
    m_server->bind(tcp);
    return true;
}

QString TkgmStandin::webOrigin() const
{
    // Before a successful listen() the port is 0.
    return QStringLiteral("http://127.0.0.1:") + QString::number(m_port);
}

QString TkgmStandin::apiBase() const
{
    return webOrigin() + apiPrefix;
}

void TkgmStandin::setResponse(const QByteArray &path, const StandinResponse &response)
{
    // A later call for the same path replaces the earlier response.
    m_overrides.insert(path, response);
}

void TkgmStandin::setDailyLimit(std::optional<int> answers)
{
    m_dailyLimit = answers;
}

void TkgmStandin::newDay()
{
    m_answersToday = 0;
    // Storing the date lets countAgainstLimit reset the count when the date changes.
    m_day = QDate::currentDate();
}

std::optional<StandinResponse> TkgmStandin::countAgainstLimit(const QString &encodedPath)
{
    // The reset path is handled before the prefix check and is never counted or refused.
    if (encodedPath == u"/standin/new-day") {
        newDay();
        StandinResponse response;
        response.contentType = QByteArrayLiteral("text/plain; charset=utf-8");
        response.body = QByteArrayLiteral("new day\n");
        return response;
    }
    if (!encodedPath.startsWith(apiPrefix))
        return std::nullopt;
    // A change of date starts a new count before the limit is checked.
    if (m_day != QDate::currentDate())
        newDay();
    // With a limit of 2, the first two API requests raise the count to 1 and then 2, and the third
    // is refused. Refusals do not increase the count.
    if (m_dailyLimit && m_answersToday >= *m_dailyLimit)
        return dailyLimitRefusal();
    ++m_answersToday;
    return std::nullopt;
}

void TkgmStandin::takeBytes(QTcpSocket *socket, const QByteArray &bytes)
{
    auto pending = m_pending.find(socket);
    // The buffer is removed when its socket is destroyed, so the map never keeps dangling socket
    // keys.
    if (pending == m_pending.end()) {
        pending = m_pending.insert(socket, QByteArray());
        connect(socket, &QObject::destroyed, this, [this, socket] { m_pending.remove(socket); });
    }
    QByteArray &buffer = *pending;
    buffer.append(bytes);
    // The loop takes every complete request in the buffer, so several requests arriving in one
    // chunk are each recorded.
    for (;;) {
        const qsizetype headerEnd = buffer.indexOf("\r\n\r\n");
        // With an incomplete header, the bytes stay buffered until more arrive.
        if (headerEnd < 0)
            return;
        const QList<QByteArray> lines = buffer.left(headerEnd).split('\n');
        RecordedRequest request;
        // The request line is trimmed of its carriage return and split on spaces; missing parts
        // become empty.
        const QList<QByteArray> requestLine = lines.first().trimmed().split(' ');
        request.method = requestLine.value(0);
        request.target = requestLine.value(1);
        qsizetype bodyLength = 0;
        for (qsizetype i = 1; i < lines.size(); ++i) {
            // Lines were split on LF only, so a trailing CR is removed here.
            const QByteArray line = lines.at(i).chopped(lines.at(i).endsWith('\r') ? 1 : 0);
            const qsizetype colon = line.indexOf(':');
            // Lines with no colon, or with nothing before it, are skipped.
            if (colon <= 0)
                continue;
            request.headers.append({line.left(colon), line.mid(colon + 1).trimmed()});
            if (line.left(colon).compare("Content-Length", Qt::CaseInsensitive) == 0)
                bodyLength = line.mid(colon + 1).trimmed().toLongLong();
        }
        // For example, a header ending at offset 100 with Content-Length 5 needs 100 + 4 + 5 = 109
        // bytes.
        const qsizetype total = headerEnd + 4 + bodyLength;
        if (buffer.size() < total)
            return;
        // Only the consumed request is removed; any following bytes stay for the next pass of the
        // loop.
        buffer.remove(0, total);
        m_requests.append(request);
        Q_EMIT requestRecorded(request);
    }
}

StandinResponse TkgmStandin::respond(const QHttpServerRequest &request) const
{
    // Overrides are matched on the encoded path without its query, as setResponse expects.
    const QByteArray encodedPath = request.url().path(QUrl::FullyEncoded).toUtf8();
    if (const auto override = m_overrides.constFind(encodedPath); override != m_overrides.cend())
        return *override;
    if (std::optional<StandinResponse> web = m_webApp->respond(request))
        return *web;
    return fixtureResponse(request.url().path(QUrl::FullyEncoded));
}

StandinResponse TkgmStandin::fixtureResponse(const QString &encodedPath) const
{
    // The province list sits outside the API prefix and is served as JSON with status 200.
    if (encodedPath == provinceListPath) {
        StandinResponse response;
        response.body = fixture(QStringLiteral("web/ilListe.json"));
        return response;
    }
    if (!encodedPath.startsWith(apiPrefix))
        return notFoundPage();
    // Splitting happens before decoding, so an encoded %2F stays within a single segment.
    QStringList segments = encodedPath.mid(apiPrefix.size()).split(QLatin1Char('/'));
    for (QString &segment : segments) segment = QUrl::fromPercentEncoding(segment.toUtf8());
    // The route is the first two segments, such as "idariYapi/ilceListe", and count tells the
    // shapes apart.
    const QString route = segments.mid(0, 2).join(QLatin1Char('/'));
    const qsizetype count = segments.size();

    if (count == 2 && route == u"maksIdariYapi/illiste")
        return json(
            QJsonDocument::fromJson(fixture(QStringLiteral("api/maksIdariYapi/illiste.json")))
                .object());
    static const QStringList keyedRoutes = {
        QStringLiteral("idariYapi/ilceListe"),     QStringLiteral("idariYapi/mahalleListe"),
        QStringLiteral("maksIdariYapi/ilceliste"), QStringLiteral("maksIdariYapi/mahalleliste"),
        QStringLiteral("maksIdariYapi/yolListe"),  QStringLiteral("maksIdariYapi/numaratajListe"),
    };
    // The third segment is the parent id, looked up for example in api/idariYapi/ilceListe.json.
    if (count == 3 && keyedRoutes.contains(route))
        return keyedList(QStringLiteral("api/") + route + QStringLiteral(".json"), segments.at(2));
    // Matches the shape parsel/<neighbourhood>/<block>/<parcel>.
    if (count == 4 && segments.first() == u"parsel")
        return parcel(segments.mid(1));
    // Matches the shape parsel/download/<neighbourhood>/<block>/<parcel>/<format>.
    if (count == 6 && route == u"parsel/download")
        return download(segments.mid(2, 3), segments.at(5));
    return notFoundPage();
}
