/*
 * Serves a pseudo-terminal from its master side. open() makes the master, keeps the slave open,
 * sets the slave raw at 9600, makes the master non-blocking, creates a wake pipe and can link a
 * path to the slave. wait() polls the master and the pipe's read end together, so wake() from
 * another thread ends a wait early. read() and write() then move bytes without blocking. The
 * destructor closes the descriptors that were opened, and removeLinkTo() unlinks a path only while
 * it still points at the given slave.
 */
#include "sim/ptyline.h"

#include "sim/linespeed.h"

#include <QFile>

#include <cerrno>

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace vlm::sim {

namespace {
QString readLinkTarget(const QString &path)
{
    char buf[4096];
    const QByteArray p = QFile::encodeName(path);
    // readlink adds no terminating zero, so the length it returns bounds the copy. A failure (-1)
    // or an empty result gives an empty string, which removeLinkTo() never matches because it
    // requires a non-empty slave path.
    const ssize_t n = ::readlink(p.constData(), buf, sizeof buf - 1);
    return n > 0 ? QFile::decodeName(QByteArray(buf, int(n))) : QString();
}

// Replaces a link (ours from an earlier run, or a stale one), never a real file.
bool makeLink(const QString &link, const char *target)
{
    const QByteArray linkName = QFile::encodeName(link);
    struct stat st {};
    // lstat looks at the path itself, not at what a link points to, so a regular file or directory
    // there makes the call fail. A path that does not exist yet goes on.
    if (::lstat(linkName.constData(), &st) == 0 && !S_ISLNK(st.st_mode))
        return false;
    // The link is made under a temporary name that includes the process id, then renamed over the
    // old one, so the path switches from the old target to the new one without ever being absent.
    // A leftover temporary of this process is removed first.
    const QByteArray tmp = linkName + ".new" + QByteArray::number(qint64(::getpid()));
    ::unlink(tmp.constData());
    if (::symlink(target, tmp.constData()) != 0)
        return false;
    if (::rename(tmp.constData(), linkName.constData()) != 0) {
        ::unlink(tmp.constData());
        return false;
    }
    return true;
}

// A read or write of the master: the bytes it moved, 0 when it would have to wait,
// SimLine::kGone otherwise (EIO: no slave side open for the moment).
template<class Call>
qint64 bytesMoved(Call call)
{
    for (;;) {
        const ssize_t n = call();
        if (n >= 0)
            return n;
        // An interrupted call is simply retried.
        if (errno != EINTR)
            return errno == EAGAIN || errno == EWOULDBLOCK ? 0 : SimLine::kGone;
    }
}
}  // namespace

std::unique_ptr<PtyLine> PtyLine::open(const QString &linkPath)
{
    std::unique_ptr<PtyLine> line(new PtyLine);
    // O_NOCTTY keeps the pty from becoming the controlling terminal, and O_CLOEXEC keeps its
    // descriptors out of child processes.
    line->m_master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (line->m_master < 0)
        return nullptr;
    char name[256] = {};
    // grantpt and unlockpt must come before the slave can be opened. On any failure from here on,
    // the unique_ptr destroys the half-made line, and its destructor closes whatever descriptors
    // are already open.
    if (::grantpt(line->m_master) != 0 || ::unlockpt(line->m_master) != 0
        || ::ptsname_r(line->m_master, name, sizeof name) != 0)
        return nullptr;
    line->m_slaveKeep = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (line->m_slaveKeep < 0)
        return nullptr;
    // Raw 8N1 and no echo, or the slave would echo our own replies back to us.
    termios tio{};
    if (::tcgetattr(line->m_slaveKeep, &tio) != 0)
        return nullptr;
    ::cfmakeraw(&tio);
    // CLOCAL ignores modem control lines and CREAD enables the receiver. 9600 holds only until the
    // program on the slave sets another rate.
    tio.c_cflag |= CLOCAL | CREAD;
    ::cfsetispeed(&tio, B9600);
    ::cfsetospeed(&tio, B9600);
    if (::tcsetattr(line->m_slaveKeep, TCSANOW, &tio) != 0)
        return nullptr;
    // With a non-blocking master, read() and write() return at once and wait() does all the
    // waiting.
    const int flags = ::fcntl(line->m_master, F_GETFL);
    if (flags < 0 || ::fcntl(line->m_master, F_SETFL, flags | O_NONBLOCK) != 0)
        return nullptr;
    // Both pipe ends are non-blocking, so a full pipe cannot block wake() and draining it cannot
    // block wait().
    if (::pipe2(line->m_wake, O_CLOEXEC | O_NONBLOCK) != 0)
        return nullptr;
    // The link is made only after every other step has succeeded.
    if (!linkPath.isEmpty() && !makeLink(linkPath, name))
        return nullptr;
    line->m_slave = QFile::decodeName(name);
    line->m_link = linkPath;
    return line;
}

PtyLine::~PtyLine()
{
    for (int *fd : {&m_master, &m_slaveKeep, &m_wake[0], &m_wake[1]}) {
        if (*fd >= 0)
            ::close(*fd);
    }
}

int PtyLine::wait(bool watchLine, bool wantWrite, qint64 timeoutNs)
{
    pollfd fds[2] = {};
    // A negative fd makes ppoll skip that entry, so with watchLine false only the wake pipe or the
    // timeout ends the wait.
    fds[0].fd = watchLine ? m_master : -1;
    fds[0].events = short(POLLIN | (wantWrite ? POLLOUT : 0));
    fds[1].fd = m_wake[0];
    fds[1].events = POLLIN;
    timespec ts{};
    // A negative timeout passes a null timespec and waits without limit. For example, 1500000000
    // ns becomes 1 s plus 500000000 ns.
    if (timeoutNs >= 0) {
        ts.tv_sec = time_t(timeoutNs / 1000000000LL);
        ts.tv_nsec = long(timeoutNs % 1000000000LL);
    }
    const int r = ::ppoll(fds, 2, timeoutNs >= 0 ? &ts : nullptr, nullptr);
    // An interrupting signal counts as a return with no events.
    if (r < 0)
        return errno == EINTR ? 0 : Failed;
    int events = 0;
    if (fds[1].revents) {
        char drain[64];
        // Draining every pending byte folds several wake() calls into one Woken, so the next wait
        // does not return at once.
        while (::read(m_wake[0], drain, sizeof drain) > 0) {
        }
        events |= Woken;
    }
    if (fds[0].revents & POLLOUT)
        events |= Writable;
    // Hang-up and error count as readable, so the caller's read() meets the condition and gets
    // kGone.
    if (fds[0].revents & (POLLIN | POLLHUP | POLLERR))
        events |= Readable;
    return events;
}

qint64 PtyLine::read(char *buf, qint64 size)
{
    return bytesMoved([&] { return ::read(m_master, buf, size_t(size)); });
}

qint64 PtyLine::write(const char *data, qint64 size)
{
    return bytesMoved([&] { return ::write(m_master, data, size_t(size)); });
}

int PtyLine::baud() const { return lineSpeed(m_master); }

void PtyLine::wake()
{
    const char c = 'q';
    // A failed write (a full pipe) is ignored, because a full pipe already holds a pending wakeup.
    [[maybe_unused]] const ssize_t n = ::write(m_wake[1], &c, 1);
}

void removeLinkTo(const QString &link, const QString &slave)
{
    if (!link.isEmpty() && !slave.isEmpty() && readLinkTarget(link) == slave)
        ::unlink(QFile::encodeName(link).constData());
}

}  // namespace vlm::sim
