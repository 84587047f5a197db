#pragma once
#include "link/comport.h"

#include <QMutex>
#include <QObject>

class QThread;
#include <functional>
#include <memory>

namespace vlm {

class Line;

// What a job sees on the line's thread.
class LineAccess
{
public:
    // The line's port at `baud`: opened on first use, its rate changed when another job
    // left it at another one. nullptr when it cannot be opened; after the port was lost
    // (adapter unplugged) a reopen is tried at most once a second.
    ComPort *port(int baud);
    // True while the port is gone after having been open: failures then say so.
    bool gone() const { return m_gone; }
    const QString &name() const { return m_name; }

private:
    friend class Line;
    void close();
    void applyGap();
    QString m_name;
    std::unique_ptr<ComPort> m_port;
    bool m_gone = false;
    qint64 m_lastOpenMs = -1000000;
};

// A claim keeps the line's port open between jobs; the port closes once the last claim
// has gone (after the jobs posted before that).
class LineClaim
{
public:
    explicit LineClaim(std::shared_ptr<Line> line);
    ~LineClaim();
    LineClaim(const LineClaim &) = delete;
    LineClaim &operator=(const LineClaim &) = delete;
    Line &line() const { return *m_line; }

private:
    std::shared_ptr<Line> m_line;
};

// One serial port shared by every window of the program: one thread runs the exchanges
// of all its users one after another, in the order they were asked for, each at its own
// baud rate.
class Line : public std::enable_shared_from_this<Line>
{
public:
    // The line of a port name; a link and the path it points at are one line.
    static std::shared_ptr<Line> of(const QString &portName);
    ~Line();

    const QString &key() const { return m_key; }
    // Runs `job` on the line's thread after every job posted before it.
    void post(std::function<void(LineAccess &)> job);
    // True while some claim keeps the port open.
    bool isClaimed() const;

    // Ends every line's thread (at program exit), waiting at most `timeoutMs` in all.
    static void shutDownAll(int timeoutMs);

private:
    friend class LineClaim;
    Line(QString key, QString name);
    void addClaim();
    void dropClaim();

    QString m_key;
    QThread *m_thread = nullptr;
    QObject *m_inThread = nullptr;
    std::shared_ptr<LineAccess> m_access;
    mutable QMutex m_mutex;
    int m_claims = 0;
    bool m_stopped = false;  // the thread has been told to end (program exit)
};

// Posts results to an owner's thread from any thread; once closed (the owner is going
// away) nothing more arrives.
struct ResultGate
{
    QMutex mutex;
    QObject *owner = nullptr;
    bool deliver(std::function<void()> fn)
    {
        QMutexLocker lock(&mutex);
        if (!owner)
            return false;
        QMetaObject::invokeMethod(owner, std::move(fn), Qt::QueuedConnection);
        return true;
    }
    void close()
    {
        QMutexLocker lock(&mutex);
        owner = nullptr;
    }
};

// A window's way onto lines: it runs jobs on the line of a port and gets their results
// back on its own thread, never after it has gone.
class LineClient
{
public:
    explicit LineClient(QObject *owner);
    ~LineClient();  // closes the gate; never waits for a device
    LineClient(const LineClient &) = delete;
    LineClient &operator=(const LineClient &) = delete;

    // Runs `job` on the line of `portName`; `done` gets its result on the owner's thread.
    // The port stays open at least until the job has run.
    template <class R>
    void run(const QString &portName, std::function<R(LineAccess &)> job, std::function<void(R)> done)
    {
        auto claim = std::make_shared<LineClaim>(Line::of(portName));
        auto gate = m_gate;
        claim->line().post([job = std::move(job), done = std::move(done), gate, claim](LineAccess &access) {
            R result = job(access);
            gate->deliver([done, result]() { done(result); });
        });
    }

    // Keeps the port of `portName` open between jobs (polling, a search) while the claim lives.
    static std::shared_ptr<LineClaim> claim(const QString &portName);

private:
    std::shared_ptr<ResultGate> m_gate;
};

}  // namespace vlm
