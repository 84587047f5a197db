#include "link/linkworker.h"

#include <QDeadlineTimer>
#include <QMutex>
#include <QSet>
#include <QThread>

namespace vlm {

namespace {
QMutex g_threadsMutex;
QSet<QThread *> g_threads;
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
    QObject::connect(m_thread, &QThread::finished, m_thread, [thread]() {
        QMutexLocker lock(&g_threadsMutex);
        g_threads.remove(thread);
    }, Qt::DirectConnection);
    {
        QMutexLocker lock(&g_threadsMutex);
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
    QDeadlineTimer deadline(timeoutMs);
    for (;;) {
        QThread *t = nullptr;
        {
            QMutexLocker lock(&g_threadsMutex);
            if (g_threads.isEmpty())
                return;
            t = *g_threads.begin();
        }
        if (!t->wait(deadline))
            return;
        QMutexLocker lock(&g_threadsMutex);
        g_threads.remove(t);
    }
}

}  // namespace vlm
