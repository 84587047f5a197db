#include "link/comport.h"

#include "link/exchange.h"
#include "link/serialdevice.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QRegularExpression>
#include <QSet>
#include <QTcpSocket>
#include <QUrl>

#include <algorithm>
#include <chrono>
#include <thread>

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
    // COM ports by their plain upper-case name: "com12", "\\.\COM12" and "COM12" are one port.
    static const QRegularExpression com(QString::fromLatin1(R"(^(?:\\\\\.\\)?COM([0-9]+)$)"),
                                        QRegularExpression::CaseInsensitiveOption);
    if (const auto m = com.match(t); m.hasMatch())
        return QStringLiteral("COM%1").arg(m.captured(1).toInt());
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
#ifdef Q_OS_WIN
    return path;  // COM names have no links to follow
#else
    const QString target = QFileInfo(path).canonicalFilePath();
    return target.isEmpty() ? path : target;
#endif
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

QMutex g_gapMutex;
QHash<QString, int> g_gaps;
}  // namespace

void setLineGapMs(const QString &portName, int ms)
{
    QMutexLocker lock(&g_gapMutex);
    if (ms > 0)
        g_gaps.insert(canonicalPortName(portName), std::clamp(ms, 1, 10000));
    else
        g_gaps.remove(canonicalPortName(portName));
}

int lineGapMs(const QString &portName)
{
    QMutexLocker lock(&g_gapMutex);
    return g_gaps.value(canonicalPortName(portName), 0);
}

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
    auto serial = serialdevice::open(key, baud, ComPort::ReadBufferBytes);
    if (!serial) {
        release(key);
        return nullptr;
    }
    return std::unique_ptr<ComPort>(new ComPort(std::move(serial), key, name, baud));
}

static qint64 nowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

ComPort::ComPort(std::unique_ptr<QIODevice> port, QString name, QString displayName, int baud)
    : m_port(std::move(port)), m_socket(qobject_cast<QTcpSocket *>(m_port.get())), m_name(std::move(name)),
      m_displayName(std::move(displayName)), m_baud(baud)
{
    if (!m_socket)
        m_serial = m_port.get();
    touch();
    // Bytes that come while no reply is due are a late talker's: when they came is what
    // the line learns from.
    QObject::connect(m_port.get(), &QIODevice::readyRead, m_port.get(), [this] {
        if (!m_last.due && m_strayNs == 0)
            m_strayNs = nowNs();
    });
    m_gapMs = m_socket ? TcpGapMs : ByteGapMs;
    if (const int gap = lineGapMs(m_name))
        m_gapMs = gap;
    if (m_socket) {
        QObject::connect(m_socket, &QAbstractSocket::disconnected, m_socket, [this] { checkError(); },
                         Qt::QueuedConnection);
        return;
    }
    // Between exchanges the port's read notifier keeps firing on a vanished device and
    // spins the thread; close on the first such report, queued so that Qt is out of its
    // own handling first.
    serialdevice::onError(m_serial, [this] { checkError(); });
}

void ComPort::touch() { m_lastActivityNs = nowNs(); }

QByteArray ComPort::keepSilence(int us)
{
    QByteArray dropped;
    // A peer that never stops talking must not hold the line for ever.
    const qint64 giveUp = nowNs() + 200'000'000;
    for (;;) {
        const qint64 left = m_lastActivityNs + qint64(us) * 1000 - nowNs();
        if (left > 0)
            std::this_thread::sleep_for(std::chrono::nanoseconds(left));
        if (!isUsable())
            return dropped;
        // Bytes that came meanwhile (a late reply to an earlier request) are no answer to
        // the request about to go out, and the line was not quiet: drop them, wait again.
        m_port->waitForReadyRead(0);
        if (m_port->bytesAvailable() <= 0 || nowNs() > giveUp)
            return dropped;
        if (dropped.size() < ReadBufferBytes)
            dropped += m_port->readAll();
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
        serialdevice::close(m_serial);
    else if (m_port->isOpen())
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
    if (serialdevice::gone(m_serial)) {
        m_lost = true;
        return false;
    }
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
    if (!isUsable() || !serialdevice::setBaud(m_serial, baud)) {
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
        serialdevice::clear(m_serial);
    } else {
        m_socket->waitForReadyRead(0);  // what the kernel holds reaches Qt's buffer only through a wait
        m_socket->readAll();
    }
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

// ---- late replies ---------------------------------------------------------------------

namespace {
// Which device a request is for, as far as the line can tell without knowing protocols: a
// Modbus frame's first byte is its address; other frames start with their family's byte,
// so that their devices share one key (they then wait for each other's lateness).
quint8 deviceKey(const QByteArray &frame) { return frame.isEmpty() ? 0 : quint8(frame[0]); }
int msBetween(qint64 fromNs, qint64 toNs) { return int((toNs - fromNs) / 1'000'000); }
}  // namespace

void ComPort::setReplyGapMs(int ms) { m_gapMs = std::clamp(ms, 1, 10000); }

void ComPort::requestSent(const QByteArray &frame)
{
    m_last = Sent{frame, nowNs(), 0, true};
    m_strayNs = 0;
}

void ComPort::replyEnded(bool answered, bool good, int, int replyBytes)
{
    if (!m_last.due)
        return;
    m_last.due = false;
    m_last.replyBytes = replyBytes;
    const qint64 now = nowNs();
    dropExpired(now);
    // Replies still owed are kept to a few: a device silent for long owes nothing new.
    constexpr size_t kMaxOwed = 64;
    if (!answered) {
        m_owed.push_back(m_last);
        if (m_owed.size() > kMaxOwed)
            m_owed.pop_front();
        return;
    }
    if (!good)
        return;
    // Taken after misses of the same device: perhaps the oldest miss's reply, late.
    const quint8 key = deviceKey(m_last.frame);
    const auto missed = std::find_if(m_owed.begin(), m_owed.end(), [key](const Sent &s) { return deviceKey(s.frame) == key; });
    if (missed == m_owed.end())
        return;
    m_suspectMs = std::max(m_suspectMs, msBetween(missed->sentNs, now));
    m_suspectKey = key;
    m_owed.erase(missed);
    m_owed.push_back(m_last);
}

void ComPort::dropExpired(qint64 now)
{
    while (!m_owed.empty() && now - m_owed.front().sentNs > qint64(MaxLateMs) * 1'000'000)
        m_owed.pop_front();
}

void ComPort::idle(int ms)
{
    const qint64 end = nowNs() + qint64(std::max(0, ms)) * 1'000'000;
    for (qint64 left = end - nowNs(); left > 0 && isUsable(); left = end - nowNs()) {
        if (m_strayNs != 0 || m_port->bytesAvailable() > 0) {
            std::this_thread::sleep_for(std::chrono::nanoseconds(left));
            break;
        }
        // The wait's readyRead notes when bytes came.
        if (!m_port->waitForReadyRead(int((left + 999'999) / 1'000'000)) && !checkError())
            break;
    }
}

int ComPort::learnedLateMs(const QByteArray &frame) const { return m_lateMs.value(deviceKey(frame), 0); }

void ComPort::learn(const QByteArray &request, int lateMs)
{
    if (request.isEmpty() || lateMs <= 0 || lateMs > MaxLateMs)
        return;
    int &known = m_lateMs[deviceKey(request)];
    known = std::max(known, lateMs);
}

int ComPort::quietAfterReplyMs(int replyBytes) const { return lateReplyQuietMs(m_baud, replyBytes); }

ComPort::LateBytes ComPort::lateNow(const QByteArray &bytes) { return lateAt(bytes, nowNs()); }

ComPort::LateBytes ComPort::lateAt(const QByteArray &bytes, qint64 atNs)
{
    LateBytes l;
    l.bytes = bytes;
    dropExpired(atNs);
    if (!m_owed.empty()) {
        // The oldest reply still owed comes first.
        const Sent owed = m_owed.front();
        m_owed.pop_front();
        l.request = owed.frame;
        l.lateMs = msBetween(owed.sentNs, atNs);
        learn(owed.frame, l.lateMs);
        if (m_suspectMs > 0 && m_suspectKey == deviceKey(owed.frame)) {
            l.earlierTaken = true;
            m_suspectMs = 0;
        }
        return l;
    }
    // Nothing owed: bytes after a reply that came whole, or before any request.
    if (m_last.sentNs != 0) {
        l.request = m_last.frame;
        l.lateMs = msBetween(m_last.sentNs, atNs);
    }
    return l;
}

QList<ComPort::LateBytes> ComPort::settle()
{
    QList<LateBytes> out;
    if (!isUsable())
        return out;
    // Bytes that came while no reply was due.
    m_port->waitForReadyRead(0);
    if (m_port->bytesAvailable() > 0) {
        const qint64 at = m_strayNs ? m_strayNs : nowNs();
        out.append(lateAt(m_port->readAll(), at));
        // They were on the line: the silence before the next frame counts from them.
        touch();
    }
    m_strayNs = 0;
    // Each reply still owed by a device known to answer late (or suspected of it) is
    // waited for until it has come or its time is over; one of an unknown device is not.
    for (;;) {
        dropExpired(nowNs());
        if (m_owed.empty())
            break;
        const Sent owed = m_owed.front();
        int late = learnedLateMs(owed.frame);
        if (m_suspectMs > 0 && m_suspectKey == deviceKey(owed.frame))
            late = std::max(late, m_suspectMs);
        if (late <= 0)
            break;
        const qint64 until = owed.sentNs + qint64(late + quietAfterReplyMs(owed.replyBytes)) * 1'000'000;
        bool came = false;
        while (isUsable()) {
            const qint64 left = until - nowNs();
            if (left <= 0)
                break;
            if (m_port->waitForReadyRead(int((left + 999'999) / 1'000'000))) {
                QByteArray bytes = m_port->readAll();
                if (bytes.isEmpty())
                    continue;
                LateBytes l = lateAt(bytes, nowNs());
                // The rest of that reply: until the line has been quiet for a moment.
                while (m_port->waitForReadyRead(ByteGapMs / 4) && l.bytes.size() < ReadBufferBytes)
                    l.bytes += m_port->readAll();
                out.append(l);
                came = true;
                break;
            }
            if (!checkError())
                break;
        }
        if (!isUsable())
            break;
        if (!came) {
            // Its time is over: it will not come, and nothing was late after all.
            m_owed.pop_front();
            if (m_suspectKey == deviceKey(owed.frame))
                m_suspectMs = 0;
        }
    }
    return out;
}

QByteArray ComPort::read(int count)
{
    if (!isUsable() || count <= 0)
        return {};
    QByteArray out = m_port->read(count);
    QDeadlineTimer total(5 * count + 5);
    while (out.size() < count && isUsable()) {
        const qint64 left = std::min<qint64>(m_gapMs, total.remainingTime());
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
