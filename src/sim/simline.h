#pragma once
#include <QString>
#include <QtGlobal>

namespace vlm::sim {

// The bus's end of its line: a pseudo-terminal's master (ptyline.h, where there are
// pseudo-terminals) or a loopback TCP port a program connects to as to a serial device
// server (tcpline.h). All of it is used from the bus thread, but wake(), which any thread
// may call.
class SimLine
{
public:
    virtual ~SimLine() = default;

    enum Event { Readable = 1, Writable = 2, Woken = 4, Failed = 8 };
    // Sleeps until the line has bytes (when watchLine), can take more (when also
    // wantWrite), wake() is called or timeoutNs passes (< 0: no limit). Returns the Events
    // that came, 0 on a time-out. Readable may come without bytes (a client taken, say).
    virtual int wait(bool watchLine, bool wantWrite, qint64 timeoutNs) = 0;
    // Neither blocks. Bytes moved, 0 when none can move now, kGone when there is nobody at
    // the other end for the moment: bytes written then are lost, as on a line nobody listens to.
    static constexpr qint64 kGone = -1;
    virtual qint64 read(char *buf, qint64 size) = 0;
    virtual qint64 write(const char *data, qint64 size) = 0;
    // The rate the line carries, 0 when it carries none: then every device hears each frame
    // at a rate it listens to, its own first.
    virtual int baud() const = 0;
    virtual void wake() = 0;
    // The name a program opens to reach the line.
    virtual QString path() const = 0;
};

}  // namespace vlm::sim
