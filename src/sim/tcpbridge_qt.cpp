/*
 * Runs the bridge on its own QThread: start(), stop() and dropClient() queue their work to a
 * context object on that thread and block until it is done, so the serial port, the server and the
 * sockets are made, used and deleted only there. Serial bytes go to the current client and the
 * client's bytes go to the serial port. port and connections are atomic because the caller's
 * thread reads them.
 */
#include "sim/tcpbridge.h"

#include <QMetaObject>
#include <QPointer>
#include <QSerialPort>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

#include <atomic>

namespace vlm::sim {

struct TcpBridge::Private
{
    QThread thread;
    QObject *context = nullptr;  // lives on the thread: what runs there is queued to it
    // Owned by the thread once it runs; made and deleted there.
    QTcpServer *server = nullptr;
    QSerialPort *serial = nullptr;
    // Turns null once the socket is deleted after its disconnect, so both relays check it before
    // writing.
    QPointer<QTcpSocket> client;
    std::atomic<quint16> port{0};
    std::atomic<int> connections{0};

    void take()
    {
        // Drains every pending connection; each newer one aborts the one before, so the last to
        // arrive becomes the client.
        while (QTcpSocket *next = server->nextPendingConnection()) {
            if (client)
                client->abort();
            client = next;
            client->setSocketOption(QAbstractSocket::LowDelayOption, 1);
            ++connections;
            QObject::connect(next, &QTcpSocket::readyRead, next, [this, next] {
                const QByteArray bytes = next->readAll();
                // A replaced socket may still deliver bytes before it is deleted; those bytes are
                // dropped here.
                if (next == client)
                    serial->write(bytes);
            });
            QObject::connect(next, &QTcpSocket::disconnected, next, &QObject::deleteLater);
        }
    }
};

TcpBridge::TcpBridge() : d(std::make_unique<Private>()) {}

TcpBridge::~TcpBridge() { stop(); }

bool TcpBridge::start(const QString &terminal, int baud, quint16 port, const QHostAddress &address)
{
    stop();
    d->context = new QObject;
    d->context->moveToThread(&d->thread);
    d->thread.start();
    bool ok = false;
    // The lambda captures by reference; that holds only because BlockingQueuedConnection waits for
    // it to finish.
    QMetaObject::invokeMethod(
        d->context,
        [&] {
            d->serial = new QSerialPort;
            d->serial->setPortName(terminal);
            d->server = new QTcpServer;
            // Short-circuit order: the rate is set only on a port that opened, and nothing listens
            // unless the serial side is ready.
            ok = d->serial->open(QIODevice::ReadWrite) && d->serial->setBaudRate(baud)
                && d->server->listen(address, port);
            if (!ok)
                return;
            d->port = d->server->serverPort();
            QObject::connect(d->serial, &QSerialPort::readyRead, d->serial, [this] {
                const QByteArray bytes = d->serial->readAll();
                if (d->client)
                    d->client->write(bytes);
            });
            QObject::connect(d->server, &QTcpServer::newConnection, d->server, [this] { d->take(); });
        },
        Qt::BlockingQueuedConnection);
    // stop() deletes whatever was made and ends the thread.
    if (!ok)
        stop();
    return ok;
}

void TcpBridge::stop()
{
    if (!d->thread.isRunning())
        return;
    QMetaObject::invokeMethod(
        d->context,
        [this] {
            if (d->client)
                d->client->abort();
            delete d->client.data();
            delete d->server;
            delete d->serial;
            d->server = nullptr;
            d->serial = nullptr;
        },
        Qt::BlockingQueuedConnection);
    d->thread.quit();
    d->thread.wait();
    delete d->context;  // its thread has ended
    d->context = nullptr;
    d->port = 0;
}

quint16 TcpBridge::port() const { return d->port; }

int TcpBridge::connections() const { return d->connections; }

void TcpBridge::dropClient()
{
    if (!d->thread.isRunning())
        return;
    QMetaObject::invokeMethod(
        d->context,
        [this] {
            if (d->client)
                d->client->abort();
        },
        Qt::BlockingQueuedConnection);
}

}  // namespace vlm::sim
