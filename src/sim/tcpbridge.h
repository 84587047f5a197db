#pragma once
#include <QHostAddress>
#include <QString>
#include <memory>

namespace vlm::sim {

// A serial device server in front of a simulated line: it listens on a TCP port, takes one
// client at a time (a newer one replaces it) and relays raw bytes between it and the line's
// terminal, which it holds open at one rate, as such servers are set up on site. Not on
// Windows: there the bus serves TCP itself (SimBus::startTcp).
class TcpBridge
{
public:
    TcpBridge();
    ~TcpBridge();
    TcpBridge(const TcpBridge &) = delete;
    TcpBridge &operator=(const TcpBridge &) = delete;

    // Port 0 takes any free port. False when the terminal or the port cannot be opened.
    bool start(const QString &terminal, int baud, quint16 port = 0,
               const QHostAddress &address = QHostAddress::LocalHost);
    void stop();
    quint16 port() const;
    // Breaks the client's connection, as a pulled network cable or a server restart does;
    // the next connection is taken as usual.
    void dropClient();
    // Clients taken since start.
    int connections() const;

private:
    struct Private;
    std::unique_ptr<Private> d;
};

}  // namespace vlm::sim
