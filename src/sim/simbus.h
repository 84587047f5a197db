#pragma once
#include "sim/kx310sim.h"
#include "sim/mz21sim.h"
#include "sim/mz44sim.h"
#include "sim/simdevice.h"

#include <QByteArray>
#include <QList>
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

// Simulated devices on a pseudo-terminal. The program opens the slave side (portPath())
// like any serial port; the bus serves the master side on a thread of its own.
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
    // Time between the end of a request and the start of the reply, Wire timing only.
    void setTurnaroundMs(int ms);

    // False when there is no such device. Safe while the bus runs.
    bool addFault(const QString &model, int address, Fault fault);
    void clearFaults();

    // Opens a new pseudo-terminal and serves it. With a link path (or the one given to an
    // earlier start), that path becomes a symbolic link to the slave; an existing link is
    // replaced, any other file there is left alone and the start fails.
    bool start(const QString &linkPath = {});
    // Unplugs the bus: the thread ends and the pseudo-terminal goes; the link dangles.
    void stop();
    bool isRunning() const;
    QString portPath() const;
    QString slavePath() const;
    QString linkPath() const;
    // Removes the link if it still points at this bus's slave.
    void removeLink();

    QList<ReceivedFrame> frameLog() const;
    void clearLog();
    // Blocks until at least n frames are logged or timeoutMs passes; returns the count.
    int waitForFrames(int n, int timeoutMs);
    // Called on the bus thread for each frame as it is logged (set it before start()).
    void setFrameObserver(std::function<void(const ReceivedFrame &)> observer);

private:
    struct Private;
    std::unique_ptr<Private> d;
};

// "kx310:1:9600": model, decimal address, baud rate.
bool addDeviceSpec(SimBus &bus, const QString &text, QString *error);
// "MODEL:ADDR:KIND[:SHARE[:DELAYMS]]" with KIND silence|wrongcheck|short|extra|delay and
// SHARE 0..1 (1 when left out).
bool addFaultSpec(SimBus &bus, const QString &text, QString *error);

// Bytes as contiguous upper-case hex, as the frame log file shows them.
QByteArray hexBytes(const QByteArray &bytes);

}  // namespace vlm::sim
