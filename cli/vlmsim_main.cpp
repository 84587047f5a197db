// vlmsim: simulated devices on a pseudo-terminal (on Windows: a loopback TCP port), for
// training and for scripts.
#include "sim/simbus.h"
#include "version.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <mutex>

#ifdef Q_OS_WIN
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#else
#include "sim/tcpbridge.h"

#include <pthread.h>
#endif

namespace {

// Written with fputs, never used as a printf format, so the "%00" in it is printed as it stands;
// the whole text goes to stdout for --help and to stderr after every usage error.
const char kUsage[] =
    "usage: vlmsim DEVICE... [--link PATH] [--tcp N] [--timing wire|fast] [--fault FAULT]... [--log FILE]\n"
    "       vlmsim --help | --version\n"
    "  DEVICE    MODEL:ADDRESS:BAUD[:OPTION]..., e.g. kx310:1:9600 or mz44:12:19200:config\n"
    "            models: kx310, kx310v63, kx360, kx315, mz21, mz44, nv27, vr90, vr40, vr40nx, vr40n,\n"
    "            px12, px30, em20, em45, em45b, em60, em72, fd300; options:\n"
"              kx360 state=N    the alarm state byte forced to N (default: from its limits)\n"
"              kx315 records=N  a measurement log of N made-up records, 0..2000 (default 0)\n"
"              kx315 averages=N a log of N made-up hourly averages, 0..2000 (default 0)\n"
    "              mz44 config      init switch on: takes \"%00...\" configuration commands at 9600 baud\n"
    "                               whatever its address and rate (off by default)\n"
    "              mz44 inputs=HEX  fixed inputs, the word as the reply \"!HHLL00\" carries it: bit 0 = DI0\n"
    "              mz21 inputs=HEX  fixed inputs, the reply's two data bytes: high byte = byte 3 (B1..B6 in\n"
    "                               bits 0..5), low byte = byte 4 (L0..L7 in bits 0..7), e.g. inputs=3F00\n"
    "              nv27 channels=N  channels in use, 1..64 (default 8; probes 1-6 registered to 1-6)\n"
    "              nv27 probes=N    probes on its one-wire bus, 0..255 (default 10)\n"
    "              nv27 report=N    reports N probes whatever its channels (a faulty collector: 70 > 64)\n"
    "              nv27 switches=N  fixed switch byte: bit 0 switch 1, bit 1 switch 2 (default: changing)\n"
    "              nv27 work=MS     time an automatic registration or a calibration takes (default 2000)\n"
    "              vr90 log=N       entries in its log, 0..256 (default 20)\n"
    "              vr90 refuse      answers every setting with status 1 (refused)\n"
    "              vr40 version=V   V2.2 (blocks of 128 bytes, default) or V2.1 (256)\n"
    "              vr40 model=TEXT  its model text, up to 9 characters (default VR40-A)\n"
    "              vr40 e=N         code memory for the length word N: 61 groups of ceil(N*4/B) blocks\n"
    "                               (default 100)\n"
    "              vr40 blockms=MS  time it takes for one block read or write (default 0)\n"
    "              px12 refuse      answers every setting with status 0 (not done)\n"
    "              px12 nocapacity  leaves the capacity read (0x08) unanswered\n"
    "              px12 capacity=N  remaining capacity, 0..255 (default 70 + address mod 25)\n"
"              px30 endless     every curve-group chunk full, for ever (a unit gone wrong)\n"
"              px30 empty       no recorded groups (default: four, and one being recorded)\n"
"              em20 locked      starts locked: takes no settings until unlocked (also em45, em45b, em72)\n"
"              em20 caldelay=MS time a calibration takes before the meter answers, 0..60000 (default 0;\n"
"                               also em45, em45b, em72)\n"
"              fd300 log=N      an alarm log of N made-up entries, 0..40 (default: empty, then one entry\n"
"                               per scripted leak or line break, up to 40)\n"
"              fd300 report=N   reports N log entries whatever its log holds (a faulty count: 41 > 40)\n"
"              fd300 quiet      no scripted episodes: both sensing lines stay normal\n"
"              fd300 refuse     answers every write with its refusal (bytes 3 and 4 not 0)\n"
    "  --link    make PATH a symbolic link to the pseudo-terminal (not on Windows)\n"
    "  --tcp N   also serve the line on TCP port N (0: any free port), as a serial device server\n"
    "            set to the first device's rate would; prints TCP tcp://127.0.0.1:N\n"
    "            On Windows, which has no pseudo-terminals, the line is served on TCP only, on\n"
    "            127.0.0.1 (port 0 without --tcp), and PORT names it too: PORT tcp://127.0.0.1:N\n"
    "  --timing  fast (default): answer at once; wire: a reply starts after the request's line time and\n"
    "            3.5 characters of silence (1.75 ms above 19200 baud), and takes its own line time;\n"
    "            10 bits a character\n"
    "  --fault   FAULT = MODEL:ADDRESS:KIND[:SHARE[:DELAYMS]], SHARE 0..1 of the device's frames\n"
    "            (default 1); KIND one of\n"
    "              silence        no reply; the device does not hear the frame\n"
    "              wrongcheck     spoiled check (mz44: the closing CR replaced by 'X')\n"
    "              short          the last two bytes missing\n"
    "              extra          AA 55 FF after the reply\n"
    "              delay          the reply DELAYMS (default 800) later\n"
    "              otheraddress   the reply names the address plus 1; Modbus: CRC made good again;\n"
    "                             mz44: its \"!AA\"/\"?AA\" replies; checksum frames and 0x7E replies:\n"
    "                             check made good again\n"
    "              otherfunction  Modbus: function code plus 1, CRC good; checksum frames: command byte\n"
    "                             plus 1, check good; 0x7E replies: their code byte plus 1\n"
    "              badcount       Modbus 03/04 replies: byte count plus 1, CRC good; checksum frames:\n"
    "                             length plus 1, check good\n"
    "              nonhex         mz44: the reply's data digits become 'z' (\"!zzzz00\")\n"
    "              split          each byte of the reply alone, 150 ms apart (longer than a reader\n"
    "                             waits between bytes); the rest goes once the device hears a frame\n"
    "              trickle        each byte alone, 2 ms apart: slow but whole\n"
    "              late           the reply DELAYMS (default 800) later, past the reader's time-out\n"
    "              endless        the reply, then the same again and again, until the device hears a\n"
    "                             frame or the fault goes\n"
    "            a kind the device's protocol lacks leaves its replies alone\n"
    "  --log     append a line for each received frame and each reply:\n"
    "              MS BAUD HEX                  a frame received (unusable bytes too)\n"
    "              MS BAUD > HEX [FAULT]...     a reply sent, with the faults that shaped it\n"
    "              MS BAUD > - silence          a device a silence fault kept quiet\n"
    "            MS since start, HEX the bytes in upper case; FAULT is a KIND above or \"collision\",\n"
    "            e.g. \"1520 9600 01040000000271CB\" then \"1520 9600 > 01040480050258C220 wrongcheck\"\n"
    "Devices that answer one frame together talk over each other: the replies reach the line\n"
    "OR-ed into one transmission, as on a real bus.\n"
    "Prints \"PORT <path>\" first, then runs until SIGINT or SIGTERM (on Windows: Ctrl+C, Ctrl+Break\n"
    "or its console closed), and then writes to standard error\n"
    "the frames received, the replies sent and the faults fired by kind (a fault fires only where it\n"
    "changed or withheld a reply; each fired fault is named on its reply's --log line).\n"
    "SIGUSR1 power-cycles every device: a new baud rate written to an FD300 takes effect only then\n"
    "(not on Windows, which has no such signal).\n";

#ifdef Q_OS_WIN
// Set when the console asks the program to stop; set in turn once the summary is out.
HANDLE stopEvent = nullptr;
// Both events are created manual-reset and unsignalled, so once set they stay set and a later wait
// on either returns at once.
HANDLE doneEvent = nullptr;

// Returning TRUE marks the event as handled, so the default handler, which would end the process
// at once on Ctrl+C or Ctrl+Break, does not run.
BOOL WINAPI onConsoleEvent(DWORD type)
{
    // Wakes the main thread's wait, which then stops the bus and writes the summary.
    SetEvent(stopEvent);
    // A closed console, a logoff or a shutdown ends the program as soon as this returns:
    // let the bus stop and the summary go out first (Windows allows 5 s).
    if (type == CTRL_CLOSE_EVENT || type == CTRL_LOGOFF_EVENT || type == CTRL_SHUTDOWN_EVENT)
        WaitForSingleObject(doneEvent, 4000);
    return TRUE;
}
#endif

// An empty reason prints only the usage text; exit code 2 keeps usage errors apart from the
// runtime failures, which return 1.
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
    // The TCP server's thread needs an application object for its event loop.
    QCoreApplication app(argc, argv);
    // Device and fault specs are kept as text and applied only after every option is parsed, all
    // devices before any fault, so a --fault may come before the device it names.
    QStringList deviceSpecs;
    QStringList faultSpecs;
    QString linkPath;
    QString logPath;
    // -1 means no --tcp was given; 0 is a real request for any free port, so the two must stay
    // distinct.
    int tcpPort = -1;
    vlm::sim::Timing timing = vlm::sim::Timing::Fast;

    for (int i = 1; i < argc; ++i) {
        const QString arg = QString::fromLocal8Bit(argv[i]);
        // Takes the option's argument by advancing i, so the loop does not see it again; false
        // when the option is the last word.
        auto value = [&](QString *out) {
            if (i + 1 >= argc)
                return false;
            *out = QString::fromLocal8Bit(argv[++i]);
            return true;
        };
        // Help and version answer at once, even after other options, and need no device.
        if (arg == QLatin1String("-h") || arg == QLatin1String("--help")) {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (arg == QLatin1String("--version")) {
            std::fputs("vlmsim " VLM_VERSION "\n", stdout);
            return 0;
        }
        if (arg == QLatin1String("--link")) {
            if (!value(&linkPath) || linkPath.isEmpty())
                return usageError(QStringLiteral("--link needs a path"));
        } else if (arg == QLatin1String("--tcp")) {
            QString text;
            bool ok = false;
            if (value(&text))
                tcpPort = text.toInt(&ok);
            // A missing or unreadable value leaves ok false; the range check keeps the later cast
            // to quint16 exact.
            if (!ok || tcpPort < 0 || tcpPort > 65535)
                return usageError(QStringLiteral("--tcp needs a port number 0..65535"));
        } else if (arg == QLatin1String("--log")) {
            if (!value(&logPath) || logPath.isEmpty())
                return usageError(QStringLiteral("--log needs a file"));
        } else if (arg == QLatin1String("--fault")) {
            QString text;
            if (!value(&text))
                return usageError(QStringLiteral("--fault needs MODEL:ADDRESS:KIND[:SHARE[:DELAYMS]]"));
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
            // Every word that is not an option or an option's value is taken as a device spec, in
            // order.
            deviceSpecs.append(arg);
        }
    }
    if (deviceSpecs.isEmpty())
        return usageError(QStringLiteral("no device given"));
#ifdef Q_OS_WIN
    if (!linkPath.isEmpty())
        return usageError(QStringLiteral("--link needs a system with pseudo-terminals; here the line is served on TCP (--tcp N)"));
#endif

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
        // Append mode, so successive runs add to one log rather than replacing it.
        logFile = std::fopen(logPath.toLocal8Bit().constData(), "a");
        if (!logFile) {
            std::fprintf(stderr, "vlmsim: cannot open %s: %s\n", logPath.toLocal8Bit().constData(),
                         std::strerror(errno));
            return 1;
        }
        // Both observers run on the bus thread, one after the other.
        bus.setFrameObserver([logFile](const vlm::sim::ReceivedFrame &f) {
            // Flushed after every line so that a program following the log sees each frame as it
            // is written.
            std::fprintf(logFile, "%s\n", vlm::sim::frameLogLine(f).constData());
            std::fflush(logFile);
        });
        bus.setReplyObserver([logFile](const vlm::sim::SentReply &r) {
            std::fprintf(logFile, "%s\n", vlm::sim::replyLogLine(r).constData());
            std::fflush(logFile);
        });
    }

#ifdef Q_OS_WIN
    // Manual reset, unsignalled at first.
    stopEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    doneEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    SetConsoleCtrlHandler(onConsoleEvent, TRUE);
    // The line at the first device's rate, as the device server of --tcp on other systems.
    if (!bus.startTcp(quint16(std::max(0, tcpPort)), bus.devices().value(0)->baud())) {
        std::fprintf(stderr, "vlmsim: cannot listen on TCP port %d\n", std::max(0, tcpPort));
        if (logFile)
            std::fclose(logFile);
        return 1;
    }
    // Both lines name the same TCP address, so a script reading PORT and one reading TCP find the
    // line either way.
    std::printf("PORT %s\n", bus.portPath().toLocal8Bit().constData());
    std::printf("TCP %s\n", bus.portPath().toLocal8Bit().constData());
#else
    // The signals are taken by sigwait below; block them before the bus thread exists so
    // that it inherits the mask.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    // SIGUSR1 is blocked too: its default action would end the process before sigwait could take
    // it as a power cycle.
    sigaddset(&stopSignals, SIGUSR1);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    // A write to a pipe or socket whose reader has gone then fails with an error instead of ending
    // the program.
    std::signal(SIGPIPE, SIG_IGN);

    // An empty linkPath asks for no link.
    if (!bus.start(linkPath)) {
        std::fprintf(stderr, "vlmsim: cannot open a pseudo-terminal%s\n",
                     linkPath.isEmpty() ? ""
                                        : qPrintable(QStringLiteral(" or create the link %1 (an existing file there is not replaced)")
                                                         .arg(linkPath)));
        if (logFile)
            std::fclose(logFile);
        return 1;
    }

    // Printed before any TCP line, so PORT is always the first line on stdout.
    std::printf("PORT %s\n", bus.portPath().toLocal8Bit().constData());
    // Declared outside the if so that it lives until it is stopped after the signal loop, whether
    // or not it was started.
    vlm::sim::TcpBridge bridge;
    if (tcpPort >= 0) {
        // The bridge opens the pseudo-terminal's other end at the first device's rate and listens
        // on all addresses, though the line printed below names 127.0.0.1.
        if (!bridge.start(bus.slavePath(), bus.devices().value(0)->baud(), quint16(tcpPort), QHostAddress::Any)) {
            std::fprintf(stderr, "vlmsim: cannot listen on TCP port %d\n", tcpPort);
            // The bus has already started: it is stopped and its link removed so that no link is
            // left at linkPath after a failed start.
            bus.stop();
            bus.removeLink();
            if (logFile)
                std::fclose(logFile);
            return 1;
        }
        std::printf("TCP tcp://127.0.0.1:%d\n", int(bridge.port()));
    }
#endif
    // When stdout is a pipe it is fully buffered; flushing lets a script read PORT before the
    // program settles into its wait.
    std::fflush(stdout);
    for (vlm::sim::SimDevice *dev : bus.devices()) {
        // Null for any device that is not an MZ44, so only those can show the init switch note.
        auto *mz44 = dynamic_cast<vlm::sim::Mz44Device *>(dev);
        std::fprintf(stderr, "vlmsim: %s at address %d, %d baud%s\n", qPrintable(dev->model()),
                     dev->address(), dev->baud(), mz44 && mz44->initSwitch() ? ", init switch on" : "");
    }
    // When slavePath is empty, portPath is what is served and reported.
    const QString served = bus.slavePath().isEmpty() ? bus.portPath() : bus.slavePath();
    std::fprintf(stderr, "vlmsim: serving %s (%s timing); stop with Ctrl+C\n", qPrintable(served),
                 timing == vlm::sim::Timing::Wire ? "wire" : "fast");
    std::fflush(stderr);

#ifdef Q_OS_WIN
    WaitForSingleObject(stopEvent, INFINITE);
#else
    // A failed sigwait is simply retried; SIGUSR1 power-cycles the devices and waits again, and
    // SIGINT or SIGTERM leave the loop.
    for (;;) {
        int sig = 0;
        if (sigwait(&stopSignals, &sig) != 0)
            continue;
        if (sig != SIGUSR1)
            break;
        for (vlm::sim::SimDevice *dev : bus.devices())
            dev->powerCycle();
        std::fprintf(stderr, "vlmsim: power cycled\n");
        std::fflush(stderr);
    }
    bridge.stop();
#endif

    // The bus stops and the observers are cleared before the log file is closed, so neither
    // observer, both of which write to logFile, can run on a closed file.
    bus.stop();
    bus.removeLink();
    bus.setFrameObserver({});
    bus.setReplyObserver({});
    if (logFile)
        std::fclose(logFile);
    // Read after the stop, so the counts are final.
    for (const QString &line : vlm::sim::countsSummary(bus.counts()))
        std::fprintf(stderr, "vlmsim: %s\n", qPrintable(line));
    std::fflush(stderr);
#ifdef Q_OS_WIN
    // Lets a console handler that is waiting on this event return, after which the system may end
    // the process; it is set only once the summary has been flushed.
    SetEvent(doneEvent);
#endif
    return 0;
}
