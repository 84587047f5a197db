#pragma once
#include "devices/opresult.h"
#include "link/trafficlog.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace vlm {
class ComPort;
}

// A peer on a pseudo-terminal that answers each request it hears with the next reply of a
// table the test writes byte for byte from the device's documents: replies in layouts our
// simulator never gives, which a decoder that shares the simulator's guesses would refuse.
// A request is what arrives before the line has been quiet for a few milliseconds.
class TablePeer
{
public:
    explicit TablePeer(QList<QByteArray> replies = {});
    ~TablePeer();
    TablePeer(const TablePeer &) = delete;
    TablePeer &operator=(const TablePeer &) = delete;

    bool ok() const { return m_master >= 0; }
    QString port() const { return m_path; }
    // The replies of the next requests, in order; an empty one leaves its request unanswered,
    // and once the table is used up the peer is silent.
    void setReplies(QList<QByteArray> replies);
    QList<QByteArray> requests() const;

private:
    void run();

    int m_master = -1;
    int m_slaveKeep = -1;
    QString m_path;
    mutable std::mutex m_mutex;
    QList<QByteArray> m_replies;
    QList<QByteArray> m_requests;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

// One operation on a port opened onto a peer that answers with `replies`: what it returned,
// what the peer heard, and the traffic monitor's entries of it. `opened` is false when the
// peer or the port could not be had (the rest is then empty).
struct PeerRun
{
    bool opened = false;
    vlm::OpResult result;
    QList<QByteArray> requests;
    QList<vlm::TrafficEntry> log;
};
PeerRun runOnPeer(const QList<QByteArray> &replies, const std::function<vlm::OpResult(vlm::ComPort &)> &op);
