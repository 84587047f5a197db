#pragma once
#include "link/comport.h"

#include <QObject>
#include <QMutex>
#include <functional>
#include <memory>

class QThread;

namespace vlm {

// What a job sees on the worker thread: the panel's own port, opened and closed there.
struct LinkSession
{
    std::unique_ptr<ComPort> port;
    bool open(const QString &name, int baud);
    void close() { port.reset(); }
    bool isOpen() const { return port != nullptr; }
};

// A panel's link worker: one thread that owns the panel's port and runs its jobs one
// after another, so the user-interface thread never waits for a device. Results come
// back to the owner on its thread; once the worker is destroyed nothing more arrives.
class LinkWorker
{
public:
    explicit LinkWorker(QObject *owner);
    // Closes the port and lets the thread end on its own; never waits for a device.
    ~LinkWorker();
    LinkWorker(const LinkWorker &) = delete;
    LinkWorker &operator=(const LinkWorker &) = delete;

    template <class R>
    void run(std::function<R(LinkSession &)> job, std::function<void(R)> done)
    {
        auto session = m_session;
        auto gate = m_gate;
        post([job = std::move(job), session, gate, done = std::move(done)]() {
            R result = job(*session);
            gate->deliver([done, result]() { done(result); });
        });
    }

    // Posts `fn` to the owner's thread from any thread; false when the owner is gone.
    struct Gate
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
    };
    std::shared_ptr<Gate> gate() const { return m_gate; }
    // Fire-and-forget on the worker (closing the port, for instance).
    void post(std::function<void()> job);
    void closePort();

    // Waits for every worker thread of the program to end (at program exit).
    static void waitAll(int timeoutMs);

private:
    std::shared_ptr<LinkSession> m_session;
    std::shared_ptr<Gate> m_gate;
    QThread *m_thread = nullptr;
    QObject *m_inThread = nullptr;
};

}  // namespace vlm
