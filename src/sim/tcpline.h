#pragma once
#include "sim/simline.h"

#include <memory>

namespace vlm::sim {

// The bus's line as a serial device server offers it: a TCP port on the loopback address,
// one client at a time (a newer connection replaces the older), raw bytes both ways.
// Works where there are no pseudo-terminals (Windows) as well as elsewhere.
class TcpLine final : public SimLine
{
public:
    // Port 0 takes any free port. baud > 0: a server set to that rate, so that devices at
    // other rates hear nothing; 0: a line that carries no rate. nullptr when the port
    // cannot be had.
    static std::unique_ptr<TcpLine> open(quint16 port, int baud);
    ~TcpLine() override;

    int wait(bool watchLine, bool wantWrite, qint64 timeoutNs) override;
    qint64 read(char *buf, qint64 size) override;
    qint64 write(const char *data, qint64 size) override;
    int baud() const override;
    void wake() override;
    QString path() const override;

    quint16 port() const;

private:
    TcpLine();
    struct Private;
    std::unique_ptr<Private> d;
};

}  // namespace vlm::sim
