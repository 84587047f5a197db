#include "link/serialdevice.h"

#include <QSerialPort>
#include <QSerialPortInfo>

#ifdef Q_OS_UNIX
#include <sys/ioctl.h>
#endif

namespace vlm::serialdevice {

namespace {
QSerialPort *serial(QIODevice *device) { return static_cast<QSerialPort *>(device); }

// The terminal's exclusive mode: a further open by another program fails (EBUSY) while we
// hold the port, whatever name it uses. It outlives our descriptor when another one stays
// open (a simulator's), so it is given back before the port closes.
void setExclusive(QSerialPort *port, bool on)
{
#if defined(TIOCEXCL) && defined(TIOCNXCL)
    if (port->isOpen())
        ::ioctl(int(port->handle()), on ? TIOCEXCL : TIOCNXCL);
#else
    Q_UNUSED(port);
    Q_UNUSED(on);
#endif
}
}  // namespace

std::unique_ptr<QIODevice> open(const QString &path, int baud, qint64 readBufferBytes)
{
    auto port = std::make_unique<QSerialPort>();
    // Opened by the device's own path: Qt's lock file is named after the path it is given,
    // so a link (/dev/serial/by-id/...) and its target lock one file, also across programs.
    port->setPortName(path);
    if (!port->open(QIODevice::ReadWrite))
        return nullptr;
    setExclusive(port.get(), true);
    const bool configured = port->setBaudRate(baud) && port->setDataBits(QSerialPort::Data8)
        && port->setParity(QSerialPort::NoParity) && port->setStopBits(QSerialPort::OneStop)
        && port->setFlowControl(QSerialPort::NoFlowControl);
    if (!configured) {
        close(port.get());
        return nullptr;
    }
    // DTR stays off, as the devices expect; a pseudo-terminal has no such line, so a
    // refusal here is not a failure.
    port->setDataTerminalReady(false);
    port->setReadBufferSize(readBufferBytes);
    port->clearError();
    port->clear(QSerialPort::AllDirections);
    return port;
}

bool setBaud(QIODevice *device, int baud) { return serial(device)->setBaudRate(baud); }

void clear(QIODevice *device)
{
    serial(device)->clear(QSerialPort::AllDirections);
    device->readAll();  // drop what Qt buffered before the driver queue was cleared
}

bool gone(QIODevice *device)
{
    QSerialPort *port = serial(device);
    const auto err = port->error();
    if (err == QSerialPort::ResourceError || err == QSerialPort::ReadError
        || err == QSerialPort::WriteError || err == QSerialPort::PermissionError
        || err == QSerialPort::DeviceNotFoundError) {
        // Qt reports a vanished device again and again; close on the first report.
        close(port);
        return true;
    }
    if (err != QSerialPort::NoError)
        port->clearError();
    return false;
}

void close(QIODevice *device)
{
    setExclusive(serial(device), false);
    if (device->isOpen())
        device->close();
}

QList<PresentPort> presentPorts()
{
    QList<PresentPort> out;
    for (const QSerialPortInfo &info : QSerialPortInfo::availablePorts())
        out.append({info.systemLocation(), info.description()});
    return out;
}

void onError(QIODevice *device, std::function<void()> report)
{
    QObject::connect(serial(device), &QSerialPort::errorOccurred, device,
                     [report = std::move(report)](QSerialPort::SerialPortError e) {
                         if (e != QSerialPort::NoError)
                             report();
                     },
                     Qt::QueuedConnection);
}

}  // namespace vlm::serialdevice
