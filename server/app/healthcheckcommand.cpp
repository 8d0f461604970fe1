// zemvista-server healthcheck: asks the service that the settings describe for GET /healthz,
// for scripts, service managers and container health checks. Exit status 0 when it answers
// 200, 1 otherwise (no answer, another status, no answer in time).
#include "commandline.h"
#include "serversettings.h"
#include "zemvistaserver.h"

#include <QElapsedTimer>
#include <QSslSocket>

#include <cstdio>

namespace {

// "127.0.0.1:8090", "[::1]:8090"
QString authority(const QHostAddress &address, quint16 port)
{
    return (address.protocol() == QAbstractSocket::IPv6Protocol ? u"[%1]:%2"_qs : u"%1:%2"_qs)
        .arg(address.toString())
        .arg(port);
}

// The status of GET /healthz at `address`, or a reason. Over TLS the certificate is not
// checked: the probe goes to the service's own address, not the name the certificate is for,
// and sends nothing secret.
std::optional<int> askHealth(const QHostAddress &address, quint16 port, bool tls,
                             std::chrono::milliseconds timeout, QString *reason)
{
    QElapsedTimer clock;
    clock.start();
    const auto left = [&] {
        return int(qMax<qint64>(1, timeout.count() - clock.elapsed()));
    };
    QSslSocket socket;
    if (tls) {
        socket.setPeerVerifyMode(QSslSocket::VerifyNone);
        socket.connectToHostEncrypted(address.toString(), port);
        if (!socket.waitForEncrypted(left())) {
            *reason = socket.errorString();
            return std::nullopt;
        }
    } else {
        socket.connectToHost(address, port);
        if (!socket.waitForConnected(left())) {
            *reason = socket.errorString();
            return std::nullopt;
        }
    }
    socket.write("GET /healthz HTTP/1.1\r\nHost: " + authority(address, port).toLatin1() +
                 "\r\nConnection: close\r\n\r\n");
    QByteArray answer;
    while (!answer.contains("\r\n") && answer.size() < 1024) {
        if (!socket.bytesAvailable() && !socket.waitForReadyRead(left())) {
            *reason = clock.elapsed() >= timeout.count() ? u"no answer in time"_qs
                                                         : u"the connection closed"_qs;
            return std::nullopt;
        }
        answer += socket.read(1024 - answer.size());
    }
    // "HTTP/1.1 200 OK"
    const QList<QByteArray> statusLine = answer.left(answer.indexOf("\r\n")).split(' ');
    bool ok = false;
    const int status = statusLine.value(1).toInt(&ok);
    if (!statusLine.first().startsWith("HTTP/1.") || !ok) {
        *reason = u"not an HTTP answer"_qs;
        return std::nullopt;
    }
    return status;
}

}  // namespace

int healthcheckCommand(const QStringList &arguments)
{
    QCommandLineParser parser;
    const QCommandLineOption timeoutOption(
        u"timeout"_qs, u"Time the service has to answer (default 5s)"_qs, u"DURATION"_qs, u"5s"_qs);
    parser.addOption(timeoutOption);
    int exitCode = 0;
    const auto settings =
        parseCommand(parser, arguments, SettingsLoader::Scope::Probe,
                     u"healthcheck [--listen ADDR:PORT] [--config FILE] [OPTIONS]"_qs, &exitCode);
    if (!settings)
        return exitCode;
    if (parser.positionalArguments().size() != 1)
        return fail(u"healthcheck takes no arguments besides options"_qs);
    const auto timeout = SettingsLoader::parseDuration(parser.value(timeoutOption));
    if (!timeout)
        return fail(u"invalid --timeout '%1': expected a duration such as 5s"_qs.arg(
            parser.value(timeoutOption)));
    const auto listen = ZemvistaServer::parseListen(settings->listen);
    if (!listen)
        return fail(u"invalid listen address '%1'"_qs.arg(settings->listen));

    // A service listening on every address answers on loopback.
    QHostAddress address = listen->first;
    if (address == QHostAddress::AnyIPv4 || address == QHostAddress::Any)
        address = QHostAddress::LocalHost;
    else if (address == QHostAddress::AnyIPv6)
        address = QHostAddress::LocalHostIPv6;
    const bool tls = !settings->tlsCertificate.isEmpty();
    const QString url = u"%1://%2/healthz"_qs.arg(tls ? u"https"_qs : u"http"_qs,
                                                  authority(address, listen->second));
    QString reason;
    const auto status =
        askHealth(address, listen->second, tls, std::chrono::milliseconds(*timeout), &reason);
    if (status == 200)
        return 0;
    return fail(status ? u"unhealthy: %1 answered %2"_qs.arg(url).arg(*status)
                       : u"unhealthy: %1: %2"_qs.arg(url, reason));
}
