#include "link/linkworker.h"

#include <QDeadlineTimer>
#include <QMutex>
#include <QSet>
#include <QCoreApplication>
#include <QThread>

namespace vlm {

namespace {
QMutex g_threadsMutex;
QSet<QThread *> g_threads;  // every worker thread object not yet deleted

// At program end: threads whose deletion was still queued are waited for and deleted.
void reapThreads()
{
    LinkWorker::waitAll(3000);
    QList<QThread *> left;
    {
        QMutexLocker lock(&g_threadsMutex);
        left = g_threads.values();
        g_threads.clear();
    }
    for (QThread *t : left)
        if (t->isFinished())
            delete t;
}
}  // namespace

bool LinkSession::open(const QString &name, int baud)
{
    port = OpenComPort(name, baud);
    return port != nullptr;
}

LinkWorker::LinkWorker(QObject *owner)
    : m_session(std::make_shared<LinkSession>()), m_gate(std::make_shared<Gate>())
{
    m_gate->owner = owner;
    m_thread = new QThread;
    m_thread->setObjectName(QStringLiteral("link worker"));
    m_inThread = new QObject;
    m_inThread->moveToThread(m_thread);
    QObject::connect(m_thread, &QThread::finished, m_inThread, &QObject::deleteLater);
    QThread *thread = m_thread;
    QObject::connect(m_thread, &QObject::destroyed, [thread]() {
        QMutexLocker lock(&g_threadsMutex);
        g_threads.remove(thread);
    });
    {
        QMutexLocker lock(&g_threadsMutex);
        static const bool reaper = (qAddPostRoutine(reapThreads), true);
        (void)reaper;
        g_threads.insert(m_thread);
    }
    m_thread->start();
}

LinkWorker::~LinkWorker()
{
    {
        QMutexLocker lock(&m_gate->mutex);
        m_gate->owner = nullptr;
    }
    // The port belongs to the worker thread: close it there, after any job still running.
    auto session = m_session;
    QThread *thread = m_thread;
    QMetaObject::invokeMethod(m_inThread, [session, thread]() {
        session->close();
        thread->quit();
    }, Qt::QueuedConnection);
    QObject::connect(m_thread, &QThread::finished, m_thread, &QObject::deleteLater);
}

void LinkWorker::post(std::function<void()> job)
{
    QMetaObject::invokeMethod(m_inThread, std::move(job), Qt::QueuedConnection);
}

void LinkWorker::closePort()
{
    auto session = m_session;
    post([session]() { session->close(); });
}

void LinkWorker::waitAll(int timeoutMs)
{
    // Only the owner's thread deletes thread objects, so the list stays valid here.
    QDeadlineTimer deadline(timeoutMs);
    QList<QThread *> threads;
    {
        QMutexLocker lock(&g_threadsMutex);
        threads = g_threads.values();
    }
    for (QThread *t : threads)
        if (!t->wait(deadline))
            return;
}

}  // namespace vlm
