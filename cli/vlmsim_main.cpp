// vlmsim: simulated devices on a pseudo-terminal, for training and for scripts.
#include "sim/simbus.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <mutex>

#include <pthread.h>

namespace {

const char kUsage[] =
    "usage: vlmsim DEVICE... [--link PATH] [--timing wire|fast] [--fault FAULT]... [--log FILE]\n"
    "  DEVICE    MODEL:ADDRESS:BAUD, e.g. kx310:1:9600 (models: kx310, kx310v63, mz21, mz44)\n"
    "  --link    make PATH a symbolic link to the pseudo-terminal\n"
    "  --timing  fast (default): answer at once; wire: take the line time of the bytes\n"
    "  --fault   FAULT = MODEL:ADDRESS:KIND[:SHARE[:DELAYMS]], KIND silence|wrongcheck|short|extra|delay,\n"
    "            SHARE 0..1 of the device's frames (default 1)\n"
    "  --log     append each received frame as \"ms baud hexbytes\"\n"
    "Prints \"PORT <path>\" first, then runs until SIGINT or SIGTERM.\n";

int usageError(const QString &why)
{
    if (!why.isEmpty())
        std::fprintf(stderr, "vlmsim: %s\n", why.toLocal8Bit().constData());
    std::fputs(kUsage, stderr);
    return 2;
}

}  // namespace

int main(int argc, char **argv)
{
    QStringList deviceSpecs;
    QStringList faultSpecs;
    QString linkPath;
    QString logPath;
    vlm::sim::Timing timing = vlm::sim::Timing::Fast;

    for (int i = 1; i < argc; ++i) {
        const QString arg = QString::fromLocal8Bit(argv[i]);
        auto value = [&](QString *out) {
            if (i + 1 >= argc)
                return false;
            *out = QString::fromLocal8Bit(argv[++i]);
            return true;
        };
        if (arg == QLatin1String("-h") || arg == QLatin1String("--help")) {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (arg == QLatin1String("--link")) {
            if (!value(&linkPath) || linkPath.isEmpty())
                return usageError(QStringLiteral("--link needs a path"));
        } else if (arg == QLatin1String("--log")) {
            if (!value(&logPath) || logPath.isEmpty())
                return usageError(QStringLiteral("--log needs a file"));
        } else if (arg == QLatin1String("--fault")) {
            QString text;
            if (!value(&text))
                return usageError(QStringLiteral("--fault needs MODEL:ADDRESS:KIND[:SHARE]"));
            faultSpecs.append(text);
        } else if (arg == QLatin1String("--timing")) {
            QString t;
            if (!value(&t))
                return usageError(QStringLiteral("--timing needs wire or fast"));
            if (t == QLatin1String("wire"))
                timing = vlm::sim::Timing::Wire;
            else if (t == QLatin1String("fast"))
                timing = vlm::sim::Timing::Fast;
            else
                return usageError(QStringLiteral("--timing must be wire or fast"));
        } else if (arg.startsWith(QLatin1Char('-'))) {
            return usageError(QStringLiteral("unknown option %1").arg(arg));
        } else {
            deviceSpecs.append(arg);
        }
    }
    if (deviceSpecs.isEmpty())
        return usageError(QStringLiteral("no device given"));

    vlm::sim::SimBus bus;
    bus.setTiming(timing);
    QString error;
    for (const QString &text : deviceSpecs)
        if (!vlm::sim::addDeviceSpec(bus, text, &error))
            return usageError(error);
    for (const QString &text : faultSpecs)
        if (!vlm::sim::addFaultSpec(bus, text, &error))
            return usageError(error);

    std::FILE *logFile = nullptr;
    if (!logPath.isEmpty()) {
        logFile = std::fopen(logPath.toLocal8Bit().constData(), "a");
        if (!logFile) {
            std::fprintf(stderr, "vlmsim: cannot open %s: %s\n", logPath.toLocal8Bit().constData(),
                         std::strerror(errno));
            return 1;
        }
        bus.setFrameObserver([logFile](const vlm::sim::ReceivedFrame &f) {
            std::fprintf(logFile, "%lld %d %s\n", static_cast<long long>(f.msSinceStart), f.baud,
                         vlm::sim::hexBytes(f.bytes).constData());
            std::fflush(logFile);
        });
    }

    // The signals are taken by sigwait below; block them before the bus thread exists so
    // that it inherits the mask.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    std::signal(SIGPIPE, SIG_IGN);

    if (!bus.start(linkPath)) {
        std::fprintf(stderr, "vlmsim: cannot open a pseudo-terminal%s\n",
                     linkPath.isEmpty() ? ""
                                        : qPrintable(QStringLiteral(" or create the link %1 (an existing file there is not replaced)")
                                                         .arg(linkPath)));
        if (logFile)
            std::fclose(logFile);
        return 1;
    }

    std::printf("PORT %s\n", bus.portPath().toLocal8Bit().constData());
    std::fflush(stdout);
    for (vlm::sim::SimDevice *dev : bus.devices())
        std::fprintf(stderr, "vlmsim: %s at address %d, %d baud\n", qPrintable(dev->model()),
                     dev->address(), dev->baud());
    std::fprintf(stderr, "vlmsim: serving %s (%s timing); stop with Ctrl+C\n",
                 qPrintable(bus.slavePath()), timing == vlm::sim::Timing::Wire ? "wire" : "fast");
    std::fflush(stderr);

    int sig = 0;
    while (sigwait(&stopSignals, &sig) != 0) {
    }

    bus.stop();
    bus.removeLink();
    bus.setFrameObserver({});
    if (logFile)
        std::fclose(logFile);
    return 0;
}
