#pragma once
#include <QList>
#include <QString>
#include <QtGlobal>

#include <functional>
#include <memory>

class QIODevice;

namespace vlm::serialdevice {

// The system's serial port behind ComPort: QSerialPort where Qt has it, the Windows serial
// API on Windows. All of it is used on the thread that opened the port, which may block.

// Opens `path` raw 8N1 at `baud`, no flow control, DTR off, purged, held so that no other
// program opens it meanwhile, buffering at most `readBufferBytes`; nullptr when refused.
std::unique_ptr<QIODevice> open(const QString &path, int baud, qint64 readBufferBytes);
bool setBaud(QIODevice *device, int baud);
// Drops what waits in both directions, in the driver and in the device's own buffer.
void clear(QIODevice *device);
// True once the device has gone (adapter pulled, line hung up): it is closed then. Other
// errors are cleared.
bool gone(QIODevice *device);
// Gives the port back (and its exclusive hold).
void close(QIODevice *device);
// A serial port the system has now: its name as the user types it (COM3, /dev/ttyUSB0)
// and what the system says it is ("USB-SERIAL CH340"), empty when it says nothing.
struct PresentPort
{
    QString name;
    QString description;
};
QList<PresentPort> presentPorts();

// Calls `report` (queued, on the device's thread) when the device reports an error
// between exchanges; where nothing reports them on its own, never.
void onError(QIODevice *device, std::function<void()> report);

}  // namespace vlm::serialdevice
