/*
 * Gives each serial line one worker thread and one shared Line per canonical port name, and runs
 * jobs there that reach the port through a LineAccess. Line::of finds or creates the Line in a
 * global map under g_linesMutex; post queues a job onto the line's thread, where LineAccess opens,
 * reopens or re-speeds the port as each job asks. LineClaims count a line's users; when the last
 * goes, the port closes after the jobs already queued. At application exit shutDownAll stops every
 * thread, each closing its port first.
 */
#include "link/line.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QHash>
#include <QThread>

namespace vlm {

namespace {
QMutex g_linesMutex;
QHash<QString, std::shared_ptr<Line>> g_lines;

// Milliseconds since the first call on a monotonic clock; the static is initialised once,
// thread-safely, on first use.
qint64 monotonicMs()
{
    static QElapsedTimer clock = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return clock.elapsed();
}

// Gives the line threads up to 3 s to close their ports when the application exits.
void shutDownAtExit() { Line::shutDownAll(3000); }
}  // namespace

// ---- access ---------------------------------------------------------------------------

ComPort *LineAccess::port(int baud)
{
    // A port that has gone is dropped and marked gone, so the reopen pacing below applies to it.
    if (m_port && !m_port->isUsable()) {
        // Unplugged: close now; reopening is tried at the pace below.
        m_port.reset();
        m_gone = true;
    }
    if (m_port) {
        // A refused speed change closes the port and marks it gone; a later call reopens it at the
        // new speed.
        if (m_port->baud() != baud && !m_port->setBaud(baud)) {
            m_port.reset();
            m_gone = true;
            return nullptr;
        }
        applyGap();
        return m_port.get();
    }
    const qint64 now = monotonicMs();
    // After a loss, reopening is tried at most once a second; a port never lost, or closed on
    // purpose, opens at once.
    if (m_gone && now - m_lastOpenMs < 1000)
        return nullptr;
    // Stamped before the attempt, failed or not: a failed reopen at 5000 ms makes every call
    // before 6000 ms return null at once.
    m_lastOpenMs = now;
    m_port = openPort(m_name, baud);
    if (m_port) {
        m_gone = false;
        applyGap();
    }
    return m_port.get();
}

void LineAccess::applyGap()
{
    // Set in a window while the line stays open: taken at its next exchange.
    const int gap = lineGapMs(m_name);
    // A setting of 0 or less means the default for the kind of line.
    m_port->setReplyGapMs(gap > 0 ? gap : m_port->isTcp() ? ComPort::TcpGapMs : ComPort::ByteGapMs);
}

void LineAccess::close()
{
    // A deliberate close clears m_gone, so the next open is not paced.
    m_port.reset();
    m_gone = false;
}

// ---- claims -----------------------------------------------------------------------------

LineClaim::LineClaim(std::shared_ptr<Line> line) : m_line(std::move(line)) { m_line->addClaim(); }

LineClaim::~LineClaim() { m_line->dropClaim(); }

// ---- line -------------------------------------------------------------------------------

std::shared_ptr<Line> Line::of(const QString &portName)
{
    // Keyed by canonical path, so a link and the terminal it points to share one Line.
    const QString key = canonicalPortName(portName.trimmed());
    QMutexLocker lock(&g_linesMutex);
    auto it = g_lines.find(key);
    if (it != g_lines.end()) {
        // Later opens go through the name as this user gave it: a pseudo-terminal's
        // number is reused, and the link that reached it first may be gone by now.
        const QString name = portName.trimmed();
        // The name is changed by a job on the line's thread, so it never races the port code
        // reading m_name there.
        it.value()->post([name](LineAccess &access) { access.m_name = name; });
        return it.value();
    }
    // Registers the exit routine once, when the first Line is created.
    static const bool reaper = (qAddPostRoutine(shutDownAtExit), true);
    (void)reaper;
    std::shared_ptr<Line> line(new Line(key, portName.trimmed()));
    g_lines.insert(key, line);
    return line;
}

Line::Line(QString key, QString name) : m_key(std::move(key)), m_access(std::make_shared<LineAccess>())
{
    m_access->m_name = std::move(name);
    m_thread = new QThread;
    m_thread->setObjectName(QStringLiteral("line ") + m_key);
    m_inThread = new QObject;
    m_inThread->moveToThread(m_thread);
    QObject::connect(m_thread, &QThread::finished, m_inThread, &QObject::deleteLater);
    m_thread->start();
}

// A running QThread must not be destroyed, so one that has not finished is left alone.
Line::~Line()
{
    // Only at program end, after shutDownAll has stopped the thread.
    if (m_thread->isFinished())
        delete m_thread;
}

void Line::post(std::function<void(LineAccess &)> job)
{
    QMutexLocker lock(&m_mutex);
    // After shutDownAll, jobs are dropped silently.
    if (m_stopped)
        return;
    // The job captures the shared LineAccess rather than the Line, so it stays valid should the
    // Line go first.
    auto access = m_access;
    QMetaObject::invokeMethod(m_inThread, [access, job = std::move(job)]() { job(*access); }, Qt::QueuedConnection);
}

bool Line::isClaimed() const
{
    QMutexLocker lock(&m_mutex);
    return m_claims > 0;
}

void Line::addClaim()
{
    QMutexLocker lock(&m_mutex);
    ++m_claims;
}

void Line::dropClaim()
{
    QMutexLocker lock(&m_mutex);
    // Only the last claim closes; the queued check re-reads m_claims, so a claim taken meanwhile
    // keeps the port open.
    if (--m_claims > 0 || m_stopped)
        return;
    // After every job posted so far; a job posted later opens the port again.
    auto access = m_access;
    auto self = shared_from_this();
    QMetaObject::invokeMethod(m_inThread, [self, access]() {
        QMutexLocker l(&self->m_mutex);
        if (self->m_claims == 0)
            access->close();
    }, Qt::QueuedConnection);
}

void Line::shutDownAll(int timeoutMs)
{
    QList<std::shared_ptr<Line>> lines;
    {
        QMutexLocker lock(&g_linesMutex);
        // The map is emptied first, so a later Line::of creates a fresh line rather than handing
        // out a stopped one.
        lines = g_lines.values();
        g_lines.clear();
    }
    for (const auto &line : lines) {
        QMutexLocker lock(&line->m_mutex);
        line->m_stopped = true;
        auto access = line->m_access;
        QThread *thread = line->m_thread;
        // Queued behind pending jobs: each thread finishes its work, closes its port, then quits.
        QMetaObject::invokeMethod(line->m_inThread, [access, thread]() {
            access->close();
            thread->quit();
        }, Qt::QueuedConnection);
    }
    // One deadline for all waits: the whole shutdown takes at most timeoutMs, not that much per
    // line.
    QDeadlineTimer deadline(timeoutMs);
    for (const auto &line : lines)
        line->m_thread->wait(deadline);
}

// ---- client -----------------------------------------------------------------------------

LineClient::LineClient(QObject *owner) : m_gate(std::make_shared<ResultGate>()) { m_gate->owner = owner; }

LineClient::~LineClient() { m_gate->close(); }

std::shared_ptr<LineClaim> LineClient::claim(const QString &portName)
{
    // The claim keeps its Line alive and counted until the last pointer to the claim goes.
    return std::make_shared<LineClaim>(Line::of(portName));
}

}  // namespace vlm
