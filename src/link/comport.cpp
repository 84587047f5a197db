#include "link/comport.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QMutex>
#include <QSerialPort>
#include <QSet>
#include <QTcpSocket>
#include <QUrl>

#include <chrono>
#include <thread>

#ifdef Q_OS_UNIX
#include <sys/ioctl.h>
#endif

namespace vlm {

bool isTcpPortName(const QString &name, QString *host, quint16 *port)
{
    const QString t = name.trimmed();
    if (!t.startsWith(QLatin1String("tcp://"), Qt::CaseInsensitive))
        return false;
    const QUrl url(t);
    const int p = url.port(-1);
    const bool ok = url.isValid() && !url.host().isEmpty() && p > 0 && p < 65536
        && (url.path().isEmpty() || url.path() == QLatin1String("/"));
    if (host)
        *host = ok ? url.host() : QString();
    if (port)
        *port = ok ? quint16(p) : 0;
    return true;
}

QString portPath(const QString &name)
{
    const QString t = name.trimmed();
#ifdef Q_OS_WIN
    return t;
#else
    if (t.isEmpty() || isTcpPortName(t))
        return t;
    // Left to Qt, "dir/name" would become /dev/dir/name and a name in this folder /dev/name.
    if (t.contains(QLatin1Char('/')))
        return QDir::current().absoluteFilePath(t);
    const QString device = QStringLiteral("/dev/") + t;
    if (QFileInfo::exists(device))
        return device;
    const QString here = QDir::current().absoluteFilePath(t);
    return QFileInfo::exists(here) ? here : device;
#endif
}

QString canonicalPortName(const QString &name)
{
    if (isTcpPortName(name))
        return name.trimmed().toLower();
    const QString path = portPath(name);
    const QString target = QFileInfo(path).canonicalFilePath();
    return target.isEmpty() ? path : target;
}

namespace {
QMutex g_heldMutex;
QSet<QString> g_held;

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
// The terminal's exclusive mode: a further open by another program fails (EBUSY) while we
// hold the port, whatever name it uses. It outlives our descriptor when another one stays
// open (a simulator's), so it is given back before the port closes.
void setExclusive(QSerialPort *serial, bool on)
{
#if defined(TIOCEXCL) && defined(TIOCNXCL)
    if (serial->isOpen())
        ::ioctl(int(serial->handle()), on ? TIOCEXCL : TIOCNXCL);
#else
    Q_UNUSED(serial);
    Q_UNUSED(on);
#endif
}
}  // namespace

bool portHeldHere(const QString &name)
{
    QMutexLocker lock(&g_heldMutex);
    return g_held.contains(canonicalPortName(name));
}

std::unique_ptr<ComPort> openPort(const QString &name, int baud)
{
    if (name.trimmed().isEmpty() || baud <= 0)
        return nullptr;
    const QString key = canonicalPortName(name);
    if (!claim(key))
        return nullptr;
    QString host;
    quint16 tcpPort = 0;
    if (isTcpPortName(name, &host, &tcpPort)) {
        // A device server that does not answer costs this wait on the line's own thread.
        constexpr int kConnectMs = 2000;
        auto socket = std::make_unique<QTcpSocket>();
        if (!host.isEmpty())
            socket->connectToHost(host, tcpPort);
        if (host.isEmpty() || !socket->waitForConnected(kConnectMs)) {
            release(key);
            return nullptr;
        }
        socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        socket->setReadBufferSize(ComPort::ReadBufferBytes);
        return std::unique_ptr<ComPort>(new ComPort(std::move(socket), key, name, baud));
    }
    auto serial = std::make_unique<QSerialPort>();
    // Opened by the device's own path: Qt's lock file is named after the path it is given,
    // so a link (/dev/serial/by-id/...) and its target lock one file, also across programs.
    serial->setPortName(key);
    if (!serial->open(QIODevice::ReadWrite)) {
        release(key);
        return nullptr;
    }
    setExclusive(serial.get(), true);
    const bool configured = serial->setBaudRate(baud) && serial->setDataBits(QSerialPort::Data8)
        && serial->setParity(QSerialPort::NoParity) && serial->setStopBits(QSerialPort::OneStop)
        && serial->setFlowControl(QSerialPort::NoFlowControl);
    if (!configured) {
        setExclusive(serial.get(), false);
        serial->close();
        release(key);
        return nullptr;
    }
    // DTR stays off, as the devices expect; a pseudo-terminal has no such line, so a
    // refusal here is not a failure.
    serial->setDataTerminalReady(false);
    serial->setReadBufferSize(ComPort::ReadBufferBytes);
    serial->clearError();
    serial->clear(QSerialPort::AllDirections);
    return std::unique_ptr<ComPort>(new ComPort(std::move(serial), key, name, baud));
}

static qint64 nowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

ComPort::ComPort(std::unique_ptr<QIODevice> port, QString name, QString displayName, int baud)
    : m_port(std::move(port)), m_serial(qobject_cast<QSerialPort *>(m_port.get())),
      m_socket(qobject_cast<QTcpSocket *>(m_port.get())), m_name(std::move(name)),
      m_displayName(std::move(displayName)), m_baud(baud)
{
    touch();
    if (m_socket) {
        QObject::connect(m_socket, &QAbstractSocket::disconnected, m_socket, [this] { checkError(); },
                         Qt::QueuedConnection);
        return;
    }
    // Between exchanges the port's read notifier keeps firing on a vanished device and
    // spins the thread; close on the first such report, queued so that Qt is out of its
    // own handling first.
    QObject::connect(m_serial, &QSerialPort::errorOccurred, m_serial, [this](QSerialPort::SerialPortError e) {
        if (e != QSerialPort::NoError)
            checkError();
    }, Qt::QueuedConnection);
}

void ComPort::touch() { m_lastActivityNs = nowNs(); }

void ComPort::keepSilence(int us)
{
    // A peer that never stops talking must not hold the line for ever.
    const qint64 giveUp = nowNs() + 200'000'000;
    for (;;) {
        const qint64 left = m_lastActivityNs + qint64(us) * 1000 - nowNs();
        if (left > 0)
            std::this_thread::sleep_for(std::chrono::nanoseconds(left));
        if (!isUsable())
            return;
        // Bytes that came meanwhile (a late reply to an earlier request) are no answer to
        // the request about to go out, and the line was not quiet: drop them, wait again.
        m_port->waitForReadyRead(0);
        if (m_port->bytesAvailable() <= 0 || nowNs() > giveUp)
            return;
        purge();
        touch();
    }
}

int ComPort::trailingBytes(int us)
{
    if (!isUsable())
        return 0;
    touch();
    int extra = 0;
    // A peer that never stops talking must not hold the line for ever.
    const qint64 giveUp = nowNs() + 200'000'000;
    for (;;) {
        // Bytes still in the driver reach Qt's buffer only through a wait.
        m_port->waitForReadyRead(0);
        const int n = int(m_port->bytesAvailable());
        if (n > 0) {
            extra += n;
            m_port->readAll();
            touch();
            if (nowNs() > giveUp)
                return extra;
            continue;
        }
        const qint64 left = m_lastActivityNs + qint64(us) * 1000 - nowNs();
        if (left <= 0)
            return extra;
        std::this_thread::sleep_for(std::chrono::nanoseconds(std::min<qint64>(left, 500'000)));
    }
}

ComPort::~ComPort()
{
    if (m_serial)
        setExclusive(m_serial, false);
    if (m_port->isOpen())
        m_port->close();
    release(m_name);
}

bool ComPort::isUsable() const
{
    return !m_lost && m_port->isOpen() && (!m_socket || m_socket->state() == QAbstractSocket::ConnectedState);
}

bool ComPort::checkError()
{
    if (m_socket) {
        // A dropped connection is an unplugged adapter; time-outs are not errors.
        if (m_socket->state() != QAbstractSocket::ConnectedState) {
            m_lost = true;
            m_socket->abort();
            return false;
        }
        return true;
    }
    const auto err = m_serial->error();
    if (err == QSerialPort::ResourceError || err == QSerialPort::ReadError
        || err == QSerialPort::WriteError || err == QSerialPort::PermissionError
        || err == QSerialPort::DeviceNotFoundError) {
        // Qt reports a vanished device again and again; close on the first report.
        m_lost = true;
        setExclusive(m_serial, false);
        m_serial->close();
        return false;
    }
    if (err != QSerialPort::NoError)
        m_serial->clearError();
    return true;
}

bool ComPort::setBaud(int baud)
{
    if (m_socket) {
        // The device server sets the line's rate; the rate here only times the exchange.
        m_baud = baud;
        purge();
        return isUsable();
    }
    if (!isUsable() || !m_serial->setBaudRate(baud)) {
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
    if (m_serial) {
        m_serial->clear(QSerialPort::AllDirections);
    } else {
        m_socket->waitForReadyRead(0);  // what the kernel holds reaches Qt's buffer only through a wait
    }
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
    touch();
    return checkError() && m_port->bytesToWrite() == 0;
}

int ComPort::queued() const { return isUsable() ? int(m_port->bytesAvailable()) : 0; }

int ComPort::waitRx(int wanted, int timeoutMs, int gapMs)
{
    if (!isUsable())
        return 0;
    QDeadlineTimer deadline(std::max(0, timeoutMs));
    qint64 have = m_port->bytesAvailable();
    QDeadlineTimer gap(QDeadlineTimer::Forever);
    if (gapMs >= 0 && have > 0)
        gap.setRemainingTime(gapMs);
    while (m_port->bytesAvailable() < wanted) {
        qint64 left = deadline.remainingTime();
        if (!gap.isForever())
            left = std::min(left, gap.remainingTime());
        if (left <= 0)
            break;
        if (!m_port->waitForReadyRead(int(left))) {
            if (!checkError())
                return 0;
        }
        const qint64 now = m_port->bytesAvailable();
        if (gapMs >= 0 && now > have) {
            have = now;
            gap.setRemainingTime(gapMs);
        }
    }
    return queued();
}

void ComPort::expectLate(const QByteArray &frame, int ms)
{
    m_owedFrame = frame;
    m_owedUntilNs = nowNs() + qint64(std::max(0, ms)) * 1'000'000;
}

void ComPort::settle(const QByteArray &frame)
{
    const bool owed = !m_owedFrame.isEmpty() && frame == m_owedFrame;
    m_owedFrame.clear();
    if (!owed || !isUsable())
        return;
    for (qint64 left = m_owedUntilNs - nowNs(); left > 0; left = m_owedUntilNs - nowNs()) {
        if (m_port->waitForReadyRead(int((left + 999'999) / 1'000'000)))
            m_port->readAll();
        else if (!checkError())
            return;
    }
    m_port->readAll();
}

QByteArray ComPort::read(int count)
{
    if (!isUsable() || count <= 0)
        return {};
    QByteArray out = m_port->read(count);
    QDeadlineTimer total(5 * count + 5);
    while (out.size() < count && isUsable()) {
        const qint64 left = std::min<qint64>(ByteGapMs, total.remainingTime());
        if (left <= 0 || !m_port->waitForReadyRead(int(left))) {
            checkError();
            break;
        }
        out += m_port->read(count - out.size());
    }
    touch();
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
