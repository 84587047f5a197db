#pragma once
#include "sim/metersim.h"
#include "sim/fd300sim.h"
#include "sim/kx310sim.h"
#include "sim/kx315sim.h"
#include "sim/kx360sim.h"
#include "sim/mz21sim.h"
#include "sim/mz44sim.h"
#include "sim/nv27sim.h"
#include "sim/px12sim.h"
#include "sim/px30sim.h"
#include "sim/vr40sim.h"
#include "sim/vr90sim.h"
#include "sim/replypacing.h"
#include "sim/simdevice.h"
#include "sim/wiretime.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>

#include <functional>
#include <memory>

namespace vlm::sim {

// One frame as the bus received it: when (ms since the bus was made), at which line
// speed, and its bytes. Bytes no device could use are logged as one frame too.
struct ReceivedFrame
{
    qint64 msSinceStart = 0;
    int baud = 0;
    QByteArray bytes;
};

// What the bus did since it was made (or its counts were reset). A fault is counted as
// fired only when it shaped what went on the line: a silence that kept a device from a
// frame addressed to it, a delay that held a reply back, a reply fault that changed the
// reply's bytes (applyReplyFault true). A fault drawn for a reply it cannot apply to
// (a count spoiled on a reply without one) is not fired. A reply sent byte by byte that
// its device broke off on hearing its next frame is logged, with the bytes that went out,
// when it is broken off. Every fired fault is named on
// its reply's log line, and the counts are taken from those same names, so the log and
// the counts agree; "collision" is counted too, under its own name.
struct SimCounts
{
    qint64 framesReceived = 0;  // frames logged, unusable bytes included
    qint64 repliesSent = 0;     // transmissions put on the line (a collision is one)
    qint64 cleanReplies = 0;    // of those, the ones no fault shaped
    QMap<QString, qint64> faults;  // fault name -> times fired
    qint64 faultsFired() const;
};
// "frames received N, replies sent N" and "faults fired: KIND N, ..." ("none"), the kinds
// of faultNames() first, in their order.
QStringList countsSummary(const SimCounts &counts);

// Simulated devices on a line the program opens like any serial port (portPath()): a
// pseudo-terminal, or a loopback TCP port as a serial device server offers one (where
// there are no pseudo-terminals). The bus serves its end on a thread of its own.
class SimBus
{
public:
    SimBus();
    ~SimBus();  // stops the bus and removes its link
    SimBus(const SimBus &) = delete;
    SimBus &operator=(const SimBus &) = delete;

    // nullptr for an unknown model, a bad address or rate, or a second device of the same
    // model at the same address.
    SimDevice *addDevice(const QString &model, int address, int baud);
    // Takes a device made elsewhere (createDevice and options); nullptr when one of its
    // model already sits at its address.
    SimDevice *addDevice(std::unique_ptr<SimDevice> device);
    // The device of this model now at this address, or nullptr.
    SimDevice *findDevice(const QString &model, int address) const;
    template<class T>
    T *device(const QString &model, int address) const
    {
        return dynamic_cast<T *>(findDevice(model, address));
    }
    QList<SimDevice *> devices() const;

    void setTiming(Timing timing);
    Timing timing() const;
    // Wire timing: a device starts its reply after the request's line time and the Modbus
    // silence (silenceUs) that ends it, and the reply takes its own line time. This adds
    // more turnaround on top of that silence; 0 by default, so that the default is the
    // wire limit itself.
    void setTurnaroundMs(int ms);

    // Off (the default): each of a device's faults is drawn on its own, so several may
    // shape one reply. On: at most one fault a frame, each with its share (the shares of
    // one device adding up to 1 at most), so that every faulted reply has one cause.
    void setOneFaultAFrame(bool one);

    // False when there is no such device. Safe while the bus runs.
    bool addFault(const QString &model, int address, Fault fault);
    void clearFaults();

    // Opens a new pseudo-terminal and serves it. With a link path (or the one given to an
    // earlier start), that path becomes a symbolic link to the slave; an existing link is
    // replaced, any other file there is left alone and the start fails. Always fails on
    // Windows, which has no pseudo-terminals.
    bool start(const QString &linkPath = {});
    // Serves the line on 127.0.0.1:port (0: any free port), one client at a time, a newer
    // connection replacing the older; portPath() is then "tcp://127.0.0.1:N". baud > 0 is
    // a device server set to that rate: devices at other rates hear nothing. 0 is a line
    // without a rate: each device hears every frame at its own rate, and its replies and
    // the log carry that rate.
    bool startTcp(quint16 port = 0, int baud = 0);
    // Unplugs the bus: the thread ends, the line (a pseudo-terminal and its link, or the
    // TCP port and its client) goes; start() makes the link again.
    void stop();
    bool isRunning() const;
    QString portPath() const;
    // The TCP line's port, 0 for a pseudo-terminal.
    quint16 tcpPort() const;
    // The pseudo-terminal's slave; empty for a TCP line.
    QString slavePath() const;
    QString linkPath() const;
    // Removes the link if it still points at this bus's slave.
    void removeLink();

    // The most recent frames, at most frameLogLimit() of them: a bus polled for hours
    // must not keep every frame.
    QList<ReceivedFrame> frameLog() const;
    static constexpr int kDefaultFrameLogLimit = 20000;
    void setFrameLogLimit(int frames);
    int frameLogLimit() const;
    // Frames logged since the bus was made or the log cleared, those dropped included.
    qint64 framesLogged() const;
    void clearLog();
    // Blocks until at least n frames are logged (framesLogged) or timeoutMs passes;
    // returns the count.
    int waitForFrames(int n, int timeoutMs);
    // Safe from any thread while the bus runs.
    SimCounts counts() const;
    void resetCounts();

    // Called on the bus thread for each frame as it is logged (set it before start()).
    void setFrameObserver(std::function<void(const ReceivedFrame &)> observer);
    // Called on the bus thread for each reply as it goes out, and for each device a
    // silence fault kept quiet (set it before start()).
    void setReplyObserver(std::function<void(const SentReply &)> observer);

private:
    struct Private;
    std::unique_ptr<Private> d;
};

// "kx310:1:9600[:OPTION]...": model, decimal address, baud rate, then the model's option
// words ("mz44:12:19200:config:inputs=A5A5"); an option the model does not take fails.
bool addDeviceSpec(SimBus &bus, const QString &text, QString *error);
// "MODEL:ADDR:KIND[:SHARE[:DELAYMS]]" with KIND one of faultNames() and SHARE 0..1 (1 when
// left out).
bool addFaultSpec(SimBus &bus, const QString &text, QString *error);

// Bytes as contiguous upper-case hex, as the frame log file shows them.
QByteArray hexBytes(const QByteArray &bytes);
// Log file lines, without the newline: "ms baud HEX" for a received frame, and
// "ms baud > HEX [fault...]" for a reply ("-" for no bytes, e.g. "12 9600 > - silence").
QByteArray frameLogLine(const ReceivedFrame &frame);
QByteArray replyLogLine(const SentReply &reply);

}  // namespace vlm::sim
