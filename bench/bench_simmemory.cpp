// Resident memory of the simulator under fast polling: a KX310 read again and again over
// a raw pseudo-terminal, VmRSS before, during and after.
//
//   bench_simmemory [POLLS]                 a bus in this process (fast timing)
//   bench_simmemory --pid PID --port PATH [POLLS]
//                                           a running vlmsim with a kx310 at 1, 9600 baud

#include "sim/simbus.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QFile>
#include <QString>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

namespace {

// The simulated device is added at this address when the bus runs in this process; with --pid the
// running simulator must already have its device there.
constexpr int kAddress = 1;
// Sent unchanged on every poll; poll1 checks only how many bytes come back, never their content.
const QByteArray kRequest = QByteArray::fromHex("01040000000271CB");
// poll1 reads until exactly this many bytes have arrived, asking each time only for the remainder,
// so any surplus stays on the line for the next poll.
constexpr int kReplyBytes = 9;

// VmRSS of a process in kB, -1 when it cannot be read.
long residentKb(const QString &pid)
{
    // The pid may be "self", which /proc resolves to the reading process, so one routine serves
    // both modes.
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    // The value follows the label, padded with spaces and ending in a unit: trimming and taking
    // the first word leaves the number, e.g. "VmRSS:     5120 kB" gives 5120.
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    }
    return -1;
}

int openLine(const QString &path)
{
    // Raw mode keeps every byte of the binary frames untranslated; O_NOCTTY keeps the terminal
    // from becoming this process's controlling terminal.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return -1;
    termios tio{};
    ::tcgetattr(fd, &tio);
    ::cfmakeraw(&tio);
    ::cfsetispeed(&tio, B9600);
    ::cfsetospeed(&tio, B9600);
    ::tcsetattr(fd, TCSANOW, &tio);
    ::tcflush(fd, TCIOFLUSH);
    // The flush just before drops bytes already queued in either direction, so the first poll
    // starts on an empty line.
    return fd;
}

// One request and its reply: false on a short write, on 1 s without a byte, or on a read error or
// end of file.
bool poll1(int fd)
{
    if (::write(fd, kRequest.constData(), size_t(kRequest.size())) != kRequest.size())
        return false;
    char buf[64];
    int got = 0;
    while (got < kReplyBytes) {
        pollfd p{fd, POLLIN, 0};
        // The 1000 ms limit restarts for each chunk, so it bounds the gaps between bytes rather
        // than the whole reply.
        if (::poll(&p, 1, 1000) <= 0)
            return false;
        const ssize_t n = ::read(fd, buf + got, size_t(kReplyBytes - got));
        if (n <= 0)
            return false;
        got += int(n);
    }
    return true;
}

}  // namespace

int main(int argc, char **argv)
{
    QString pid = QStringLiteral("self");
    QString port;
    int polls = 100000;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--pid") && i + 1 < argc)
            pid = QString::fromLocal8Bit(argv[++i]);
        else if (!std::strcmp(argv[i], "--port") && i + 1 < argc)
            port = QString::fromLocal8Bit(argv[++i]);
        else
            polls = std::atoi(argv[i]);
    }
    // --pid and --port must come together: pid differs from "self" exactly when a port is given. A
    // bare word that atoi cannot read gives 0 polls and lands here too.
    if (polls <= 0 || (pid != QLatin1String("self")) != !port.isEmpty()) {
        std::fprintf(stderr, "usage: bench_simmemory [--pid PID --port PATH] [POLLS]\n");
        return 2;
    }

    std::unique_ptr<vlm::sim::SimBus> bus;
    if (port.isEmpty()) {
        bus = std::make_unique<vlm::sim::SimBus>();
        bus->setTiming(vlm::sim::Timing::Fast);
        if (!bus->addDevice(QStringLiteral("kx310"), kAddress, 9600) || !bus->start()) {
            std::fprintf(stderr, "bench_simmemory: cannot start the simulator\n");
            return 1;
        }
        port = bus->portPath();
    }
    const int fd = openLine(port);
    if (fd < 0) {
        std::fprintf(stderr, "bench_simmemory: cannot open %s\n", qPrintable(port));
        return 1;
    }

    std::printf("%s, %d KX310 reads at 9600 baud, fast timing\n",
                bus ? "simulator in this process" : qPrintable(QStringLiteral("vlmsim pid %1").arg(pid)), polls);
    std::printf("%10s %12s %8s\n", "polls", "VmRSS kB", "s");
    const long before = residentKb(pid);
    std::printf("%10d %12ld %8.2f\n", 0, before, 0.0);
    QElapsedTimer clock;
    clock.start();
    int failed = 0;
    // With 100000 polls a row every 20000; with 13 polls the step is 2 and i == polls adds the
    // last row at 13.
    const int step = std::max(1, polls / 5);
    for (int i = 1; i <= polls; ++i) {
        if (!poll1(fd))
            ++failed;
        if (i % step == 0 || i == polls)
            std::printf("%10d %12ld %8.2f\n", i, residentKb(pid), double(clock.nsecsElapsed()) / 1e9);
    }
    const long after = residentKb(pid);
    std::printf("growth: %ld kB over %d polls (%d failed)", after - before, polls, failed);
    if (bus)
        std::printf("; frames kept in the log: %lld", static_cast<long long>(bus->frameLog().size()));
    std::printf("\n");
    ::close(fd);
    // Only failed polls set the exit code; memory growth is reported but never judged.
    return failed == 0 ? 0 : 1;
}
