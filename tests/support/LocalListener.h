// A small web listener on 127.0.0.1 for browser tests: it records the request line of
// every request a page makes, and either answers with an empty page or sends the start of
// a reply and holds the connection open (a load that never ends). It also counts the
// datagrams that reach the same port number over UDP (where peer-connection probes go).
// It stops with the test (the sockets close when it goes) and only ever listens on the
// loopback address.
#pragma once

#include <QByteArray>
#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QNetworkDatagram>
#include <QPointer>
#include <QStringList>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUdpSocket>

namespace bw::test {

class LocalListener
{
public:
    // heldReply: the start of every reply, after which the connection stays open.
    explicit LocalListener(QByteArray heldReply = {})
        : m_heldReply(std::move(heldReply))
    {
        m_server.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&m_server, &QTcpServer::newConnection, &m_server, [this] { accept(); });
        m_udp.bind(QHostAddress::LocalHost, m_server.serverPort());
        QObject::connect(&m_udp, &QUdpSocket::readyRead, &m_udp, [this] {
            while (m_udp.hasPendingDatagrams())
            {
                m_udp.receiveDatagram();
                ++m_datagrams;
            }
        });
    }
    ~LocalListener()
    {
        for (const QPointer<QTcpSocket>& socket : m_sockets)
            if (socket)
                socket->abort();
        m_server.close();
    }

    bool IsListening() const { return m_server.isListening() && m_udp.state() == QAbstractSocket::BoundState; }
    quint16 Port() const { return m_server.serverPort(); }
    QString Url(const QString& path = {}) const
    {
        return QStringLiteral("http://127.0.0.1:%1/%2").arg(m_server.serverPort()).arg(path);
    }
    // "GET /path HTTP/1.1" of every request, in the order they came.
    const QStringList& Requests() const { return m_requests; }
    int Connections() const { return m_connections; }
    int Datagrams() const { return m_datagrams; }

private:
    void accept()
    {
        while (QTcpSocket* socket = m_server.nextPendingConnection())
        {
            ++m_connections;
            m_sockets << socket;
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] { read(socket); });
        }
    }
    void read(QTcpSocket* socket)
    {
        QByteArray& buffer = m_buffers[socket];
        buffer += socket->readAll();
        qsizetype end;
        while ((end = buffer.indexOf("\r\n\r\n")) >= 0)
        {
            m_requests << QString::fromLatin1(buffer.left(buffer.indexOf("\r\n")));
            buffer.remove(0, end + 4);
            socket->write(m_heldReply.isEmpty()
                              ? QByteArray("HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: 0\r\n\r\n")
                              : m_heldReply);
        }
    }

    QTcpServer m_server;
    QUdpSocket m_udp;
    int m_datagrams = 0;
    QByteArray m_heldReply;
    int m_connections = 0;
    QStringList m_requests;
    QList<QPointer<QTcpSocket>> m_sockets;
    QHash<QTcpSocket*, QByteArray> m_buffers;
};

}  // namespace bw::test
