#include "link/comport.h"

#include <QDeadlineTimer>
#include <QFileInfo>
#include <QMutex>
#include <QSerialPort>
#include <QSet>

namespace vlm {

namespace {
QMutex g_heldMutex;
QSet<QString> g_held;

QString canonical(const QString &name)
{
    // A link to a pseudo-terminal and the terminal itself are one port.
    const QString target = QFileInfo(name).canonicalFilePath();
    return target.isEmpty() ? name : target;
}

bool claim(const QString &key)
{
    QMutexLocker lock(&g_heldMutex);
    if (g_held.contains(key))
        return false;
    g_held.insert(key);
    return true;
}

void release(const QString &key)
{
    QMutexLocker lock(&g_heldMutex);
    g_held.remove(key);
}
}  // namespace

bool portHeldHere(const QString &name)
{
    QMutexLocker lock(&g_heldMutex);
    return g_held.contains(canonical(name));
}

std::unique_ptr<ComPort> openPort(const QString &name, int baud)
{
    if (name.trimmed().isEmpty() || baud <= 0)
        return nullptr;
    const QString key = canonical(name);
    if (!claim(key))
        return nullptr;
    auto serial = std::make_unique<QSerialPort>();
    serial->setPortName(name);
    if (!serial->open(QIODevice::ReadWrite)) {
        release(key);
        return nullptr;
    }
    const bool configured = serial->setBaudRate(baud) && serial->setDataBits(QSerialPort::Data8)
        && serial->setParity(QSerialPort::NoParity) && serial->setStopBits(QSerialPort::OneStop)
        && serial->setFlowControl(QSerialPort::NoFlowControl);
    if (!configured) {
        serial->close();
        release(key);
        return nullptr;
    }
    // DTR stays off, as the devices expect; a pseudo-terminal has no such line, so a
    // refusal here is not a failure.
    serial->setDataTerminalReady(false);
    serial->clearError();
    serial->clear(QSerialPort::AllDirections);
    return std::unique_ptr<ComPort>(new ComPort(std::move(serial), key, baud));
}

ComPort::ComPort(std::unique_ptr<QSerialPort> port, QString name, int baud)
    : m_port(std::move(port)), m_name(std::move(name)), m_baud(baud)
{
}

ComPort::~ComPort()
{
    if (m_port->isOpen())
        m_port->close();
    release(m_name);
}

bool ComPort::isUsable() const { return !m_lost && m_port->isOpen(); }

bool ComPort::checkError()
{
    const auto err = m_port->error();
    if (err == QSerialPort::ResourceError || err == QSerialPort::ReadError
        || err == QSerialPort::WriteError || err == QSerialPort::PermissionError
        || err == QSerialPort::DeviceNotFoundError) {
        // Qt reports a vanished device again and again; close on the first report.
        m_lost = true;
        m_port->close();
        return false;
    }
    if (err != QSerialPort::NoError)
        m_port->clearError();
    return true;
}

bool ComPort::setBaud(int baud)
{
    if (!isUsable() || !m_port->setBaudRate(baud)) {
        checkError();
        return false;
    }
    m_baud = baud;
    purge();
    return isUsable();
}

void ComPort::purge()
{
    if (!isUsable())
        return;
    m_port->clear(QSerialPort::AllDirections);
    m_port->readAll();  // drop what Qt buffered before the driver queue was cleared
    checkError();
}

bool ComPort::write(const QByteArray &frame)
{
    if (!isUsable())
        return false;
    if (m_port->write(frame) != frame.size()) {
        checkError();
        return false;
    }
    // Hand the bytes to the driver now; the wait that follows does the rest.
    QDeadlineTimer deadline(50 * int(frame.size()) + 100);
    while (m_port->bytesToWrite() > 0 && !deadline.hasExpired()) {
        if (!m_port->waitForBytesWritten(int(deadline.remainingTime())))
            break;
    }
    return checkError() && m_port->bytesToWrite() == 0;
}

int ComPort::queued() const { return isUsable() ? int(m_port->bytesAvailable()) : 0; }

int ComPort::waitRx(int wanted, int timeoutMs)
{
    if (!isUsable())
        return 0;
    QDeadlineTimer deadline(std::max(0, timeoutMs));
    while (m_port->bytesAvailable() < wanted) {
        const qint64 left = deadline.remainingTime();
        if (left <= 0)
            break;
        if (!m_port->waitForReadyRead(int(left))) {
            if (!checkError())
                return 0;
        }
    }
    return queued();
}

QByteArray ComPort::read(int count)
{
    if (!isUsable() || count <= 0)
        return {};
    QByteArray out = m_port->read(count);
    QDeadlineTimer total(5 * count + 5);
    while (out.size() < count && isUsable()) {
        const qint64 left = std::min<qint64>(100, total.remainingTime());
        if (left <= 0 || !m_port->waitForReadyRead(int(left))) {
            checkError();
            break;
        }
        out += m_port->read(count - out.size());
    }
    return out;
}

}  // namespace vlm

std::unique_ptr<vlm::ComPort> OpenComPort(const QString &portName, int baud)
{
    return vlm::openPort(portName, baud);
}

int WaitRxBytes(vlm::ComPort &port, quint16 wanted, int timeoutMs)
{
    return port.waitRx(wanted, timeoutMs);
}
