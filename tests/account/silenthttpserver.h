// A loopback server that accepts every connection, reads what arrives and never answers:
// a backend that has stopped responding.
#pragma once

#include <QHostAddress>
#include <QList>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>

class SilentHttpServer final : public QObject
{
    Q_OBJECT

public:
    SilentHttpServer()
    {
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = m_server.nextPendingConnection()) {
                m_sockets.append(socket);
                connect(socket, &QTcpSocket::readyRead, this, [this, socket] {
                    // A request line starts every request on a connection of its own.
                    if (socket->readAll().contains("POST "))
                        ++m_requests;
                });
            }
        });
        m_server.listen(QHostAddress::LocalHost, 0);
    }

    [[nodiscard]] QString origin() const
    {
        return QStringLiteral("http://127.0.0.1:%1").arg(m_server.serverPort());
    }
    [[nodiscard]] int requests() const { return m_requests; }

private:
    QTcpServer m_server;
    QList<QPointer<QTcpSocket>> m_sockets;
    int m_requests = 0;
};
