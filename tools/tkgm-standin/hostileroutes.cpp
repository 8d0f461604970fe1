#include "hostileroutes.h"

#include "tkgmstandin.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QTcpSocket>
#include <QTimer>

#include <functional>
#include <optional>

namespace {

const QString hostilePrefix = QStringLiteral("/hostile/");
const QString apiPath = QStringLiteral("/megsiswebapi.v3.1/api/");
const QString hostileQueryBlock = QStringLiteral("9000");
const QString hostileDownloadBlock = QStringLiteral("9001");
// The fixture parcel whose answers the hostile routes bend.
const QString fixtureParcel = QStringLiteral("812/7/202");
constexpr qint64 hugeSize = qint64(1) << 30;
constexpr qint64 headerBombSize = qint64(64) << 20;

enum class Kind {
    Silent = 1,
    Trickle,
    Truncated,
    TruncatedChunked,
    Huge,
    HugeUnannounced,
    HeaderBomb,
    RedirectElsewhere,
    HtmlPage,
    EmptyBody,
    BinaryDxf,
    ConflictingLengths,
    UnknownInterim,
};

struct Route
{
    Kind kind;
    // The path whose normal answer the misbehaviour starts from, or to which it redirects.
    QString rest;
};

using Headers = QList<std::pair<QByteArray, QByteArray>>;

QByteArray head(int status, const QByteArray &reason, const Headers &headers)
{
    QByteArray text = "HTTP/1.1 " + QByteArray::number(status) + ' ' + reason + "\r\n";
    for (const auto &[name, value] : headers) text += name + ": " + value + "\r\n";
    return text + "\r\n";
}

// The answer's own Content-Type and Content-Disposition, so that a download keeps its name.
Headers describing(const StandinResponse &answer)
{
    Headers headers{{"Content-Type", answer.contentType}};
    for (const auto &header : answer.extraHeaders) {
        if (header.first.compare("Content-Disposition", Qt::CaseInsensitive) == 0)
            headers.append(header);
    }
    return headers;
}

// Writes what `next` gives while the socket keeps up, then closes the connection when
// `next` gives nothing more. Lives as long as the socket.
class Stream final : public QObject
{
public:
    Stream(QTcpSocket *socket, std::function<QByteArray()> next)
        : QObject(socket), m_socket(socket), m_next(std::move(next))
    {
        connect(socket, &QTcpSocket::bytesWritten, this, &Stream::fill);
        fill();
    }

private:
    void fill()
    {
        while (m_socket->bytesToWrite() < (1 << 20)) {
            const QByteArray piece = m_next();
            if (piece.isEmpty()) {
                disconnect(m_socket, nullptr, this, nullptr);
                m_socket->disconnectFromHost();
                return;
            }
            m_socket->write(piece);
        }
    }

    QTcpSocket *const m_socket;
    std::function<QByteArray()> m_next;
};

// `total` bytes of filler in pieces.
std::function<QByteArray()> filler(qint64 total, QByteArray unit)
{
    QByteArray piece = unit.repeated((256 * 1024) / unit.size());
    return [total, sent = qint64(0), piece]() mutable {
        if (sent >= total)
            return QByteArray();
        const QByteArray next = piece.left(qMin<qint64>(piece.size(), total - sent));
        sent += next.size();
        return next;
    };
}

void writeAndClose(QTcpSocket *socket, const QByteArray &bytes)
{
    socket->write(bytes);
    socket->disconnectFromHost();
}

std::optional<Kind> kindNamed(const QString &name)
{
    const qsizetype index = hostileKinds().indexOf(name);
    return index < 0 ? std::nullopt : std::optional<Kind>(Kind(index + 1));
}

std::optional<Kind> kindNumbered(const QString &number)
{
    bool ok = false;
    const int value = number.toInt(&ok);
    if (!ok || value < 1 || value > hostileKinds().size())
        return std::nullopt;
    return Kind(value);
}

// A record for block 9001 whose downloads misbehave: the fixture parcel, renumbered.
QByteArray demoRecord(const QString &neighbourhood, const QString &parcel, Kind kind,
                      const TkgmStandin &standin)
{
    QJsonObject feature =
        QJsonDocument::fromJson(
            standin.fixtureResponse(apiPath + QStringLiteral("parsel/") + fixtureParcel).body)
            .object();
    QJsonObject properties = feature.value(QStringLiteral("properties")).toObject();
    properties.insert(QStringLiteral("mahalleId"), neighbourhood);
    properties.insert(QStringLiteral("adaNo"), hostileDownloadBlock);
    properties.insert(QStringLiteral("parselNo"), parcel);
    properties.insert(QStringLiteral("ozet"),
                      QStringLiteral("Deneme parseli: indirmeleri \"%1\" davranır.")
                          .arg(hostileKinds().at(int(kind) - 1)));
    feature.insert(QStringLiteral("properties"), properties);
    return QJsonDocument(feature).toJson(QJsonDocument::Compact);
}

void serve(const Route &route, const TkgmStandin &standin, QTcpSocket *socket)
{
    const StandinResponse answer = standin.fixtureResponse(route.rest);
    switch (route.kind) {
        case Kind::Silent:
            return;
        case Kind::Trickle: {
            socket->write(
                head(200, "OK",
                     describing(answer) +
                         Headers{{"Content-Length", QByteArray::number(answer.body.size())}}));
            auto *timer = new QTimer(socket);
            QObject::connect(timer, &QTimer::timeout, socket,
                             [socket, timer, body = answer.body, sent = 0]() mutable {
                                 if (sent == body.size()) {
                                     timer->stop();
                                     socket->disconnectFromHost();
                                     return;
                                 }
                                 socket->write(body.mid(sent++, 1));
                             });
            timer->start(1000);
            return;
        }
        case Kind::Truncated:
            return writeAndClose(
                socket, head(200, "OK",
                             describing(answer) +
                                 Headers{{"Content-Length",
                                          QByteArray::number(answer.body.size() + 1000)}}) +
                            answer.body);
        case Kind::TruncatedChunked:
            return writeAndClose(
                socket,
                head(200, "OK", describing(answer) + Headers{{"Transfer-Encoding", "chunked"}}) +
                    QByteArray::number(answer.body.size(), 16) + "\r\n" + answer.body + "\r\n");
        case Kind::Huge:
        case Kind::HugeUnannounced: {
            const Headers length = route.kind == Kind::Huge
                                       ? Headers{{"Content-Length", QByteArray::number(hugeSize)}}
                                       : Headers{{"Connection", "close"}};
            socket->write(head(200, "OK", describing(answer) + length));
            new Stream(socket, filler(hugeSize, R"({"id":"0","text":"0"},)"));
            return;
        }
        case Kind::HeaderBomb: {
            socket->write("HTTP/1.1 200 OK\r\n");
            auto lines = filler(headerBombSize, "X-Filler: " + QByteArray(1000, 'a') + "\r\n");
            new Stream(socket, [lines, ended = false]() mutable {
                QByteArray piece = lines();
                if (piece.isEmpty() && !ended) {
                    ended = true;
                    piece = "Content-Length: 0\r\n\r\n";
                }
                return piece;
            });
            return;
        }
        case Kind::RedirectElsewhere:
            return writeAndClose(
                socket,
                head(302, "Found",
                     {{"Location", "http://localhost:" + QByteArray::number(standin.port()) +
                                       route.rest.toUtf8()},
                      {"Content-Length", "0"}}));
        case Kind::HtmlPage: {
            const QByteArray page =
                "<!DOCTYPE html>\r\n<html><head><title>Hata</title></head><body><h1>Sistem "
                "bakımda</h1></body></html>\r\n";
            Headers headers = describing(answer);
            headers.first().second = "text/html; charset=utf-8";
            return writeAndClose(
                socket,
                head(200, "OK",
                     headers + Headers{{"Content-Length", QByteArray::number(page.size())}}) +
                    page);
        }
        case Kind::EmptyBody:
            return writeAndClose(
                socket, head(200, "OK", describing(answer) + Headers{{"Content-Length", "0"}}));
        case Kind::BinaryDxf: {
            QFile file(QStringLiteral(":/tkgm-standin/data/download/binary.dxf"));
            if (!file.open(QIODevice::ReadOnly))
                qFatal("tkgm-standin: the binary DXF fixture is missing");
            const QByteArray bytes = file.readAll();
            return writeAndClose(
                socket, head(200, "OK",
                             describing(answer) +
                                 Headers{{"Content-Length", QByteArray::number(bytes.size())}}) +
                            bytes);
        }
        case Kind::ConflictingLengths: {
            // The whole body, announced twice: once as the first 100 bytes, once whole.
            const QByteArray length = QByteArray::number(answer.body.size());
            return writeAndClose(
                socket, head(200, "OK",
                             describing(answer) +
                                 Headers{{"Content-Length", "100"}, {"Content-Length", length}}) +
                            answer.body);
        }
        case Kind::UnknownInterim:
            return writeAndClose(
                socket,
                head(104, "Upload Resumption Supported", {{"Upload-Draft", "3"}}) +
                    head(200, "OK",
                         describing(answer) +
                             Headers{{"Content-Length", QByteArray::number(answer.body.size())}}) +
                    answer.body);
    }
}

}  // namespace

const QStringList &hostileKinds()
{
    static const QStringList kinds{
        QStringLiteral("silent"),
        QStringLiteral("trickle"),
        QStringLiteral("truncated"),
        QStringLiteral("truncated-chunked"),
        QStringLiteral("huge"),
        QStringLiteral("huge-unannounced"),
        QStringLiteral("header-bomb"),
        QStringLiteral("redirect-elsewhere"),
        QStringLiteral("html-page"),
        QStringLiteral("empty-body"),
        QStringLiteral("binary-dxf"),
        QStringLiteral("conflicting-lengths"),
        QStringLiteral("unknown-interim"),
    };
    return kinds;
}

bool serveHostileRoute(const TkgmStandin &standin, const QString &encodedPath, QTcpSocket *socket)
{
    if (encodedPath.startsWith(hostilePrefix)) {
        const qsizetype slash = encodedPath.indexOf(u'/', hostilePrefix.size());
        const std::optional<Kind> kind = kindNamed(
            encodedPath.mid(hostilePrefix.size(), slash < 0 ? -1 : slash - hostilePrefix.size()));
        if (!kind)
            return false;
        serve({*kind, slash < 0 ? QStringLiteral("/") : encodedPath.mid(slash)}, standin, socket);
        return true;
    }
    if (!encodedPath.startsWith(apiPath))
        return false;
    const QStringList segments = encodedPath.mid(apiPath.size()).split(u'/');
    if (segments.size() == 4 && segments.at(0) == u"parsel") {
        const std::optional<Kind> kind = kindNumbered(segments.at(3));
        if (!kind)
            return false;
        if (segments.at(2) == hostileQueryBlock) {
            serve({*kind, apiPath + QStringLiteral("parsel/") + fixtureParcel}, standin, socket);
            return true;
        }
        if (segments.at(2) == hostileDownloadBlock) {
            const QByteArray record = demoRecord(segments.at(1), segments.at(3), *kind, standin);
            writeAndClose(socket, head(200, "OK",
                                       {{"Content-Type", "application/json; charset=utf-8"},
                                        {"Content-Length", QByteArray::number(record.size())}}) +
                                      record);
            return true;
        }
        return false;
    }
    if (segments.size() == 6 && segments.at(0) == u"parsel" && segments.at(1) == u"download" &&
        segments.at(3) == hostileDownloadBlock) {
        const std::optional<Kind> kind = kindNumbered(segments.at(4));
        if (!kind)
            return false;
        serve({*kind, apiPath + QStringLiteral("parsel/download/") + fixtureParcel + u'/' +
                          segments.at(5)},
              standin, socket);
        return true;
    }
    return false;
}
