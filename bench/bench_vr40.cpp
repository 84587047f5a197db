// A VR40 code memory copied to a file through the panel, as a technician does it, from a
// simulated controller in wire timing. The time it takes against the controller's own
// pace (500 ms between the model and version reads, 300 ms before the first block, the
// request pause before each block) plus the time the bytes spend on the wire.
//   bench_vr40 [--version V2.2|V2.1] [--e N] [--baud B]

#include "widgets/busydlg.h"
#include "devices/vr40.h"
#include "link/exchange.h"
#include "panels/aircon/vr40dlg.h"
#include "sim/simbus.h"
#include "widgets/prompt.h"

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>

using namespace vlm;

namespace {

// One exchange on the wire: the request, the controller's turnaround of 3.5 characters of
// silence, the reply. (The silence before a request lies within the pause before it.)
double wireMs(int requestBytes, int replyBytes, int baud)
{
    return (requestBytes + replyBytes) * 10.0 * 1000.0 / baud + silenceUs(baud) / 1000.0;
}

// Answers the save question (asked before the transfer) with a file in a temporary folder.
class BenchPrompt : public Prompt
{
public:
    // Any message is a failure: the copy ends without its file.
    void message(QWidget *, const QString &text) override
    {
        std::fprintf(stderr, "message: %s\n", qPrintable(text));
        QCoreApplication::instance()->quit();
    }
    bool confirm(QWidget *, const QString &) override { return false; }
    std::optional<QString> password(QWidget *) override { return std::nullopt; }
    QString askSaveFileName(QWidget *, const QString &, const QString &, const QString &, const QString &) override
    {
        return path;
    }
    QString path;
};

QString option(const QStringList &args, const char *name, const char *fallback)
{
    const int i = int(args.indexOf(QString::fromLatin1(name)));
    return i > 0 && i + 1 < args.size() ? args[i + 1] : QString::fromLatin1(fallback);
}

}  // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    const QByteArray version = option(args, "--version", "V2.2").toLatin1();
    const int e = option(args, "--e", "32").toInt();
    const int baud = option(args, "--baud", "9600").toInt();

    sim::SimBus bus;
    bus.setTiming(sim::Timing::Wire);
    auto *device = dynamic_cast<sim::Vr40Device *>(bus.addDevice(QStringLiteral("vr40"), 1, baud));
    if (!device || !bus.start()) {
        std::fprintf(stderr, "no simulated controller at %d baud\n", baud);
        return 1;
    }
    device->setVersion(version);
    device->fillMemory(e);

    QTemporaryDir dir;
    QElapsedTimer run;
    BenchPrompt prompt;
    prompt.path = dir.filePath(QStringLiteral("codes.bin"));
    Prompt::install(&prompt);
    // The copy has ended when its file is there.
    qint64 savedNs = 0;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (QFile::exists(prompt.path)) {
            savedNs = run.nsecsElapsed();
            app.quit();
        }
    });
    watch.start(5);

    CVr40Dlg panel(nullptr);
    panel.setAttribute(Qt::WA_DeleteOnClose, false);
    panel.findChild<QComboBox *>(QStringLiteral("1000"))->setEditText(bus.portPath());
    panel.findChild<QComboBox *>(QStringLiteral("1001"))->setCurrentText(QString::number(baud));
    if (!qEnvironmentVariableIsSet("BENCH_HIDDEN"))
        panel.show();

    QTimer::singleShot(500, [&] {
        run.start();
        panel.findChild<QPushButton *>(QStringLiteral("1404"))->click();
    });
    QTimer::singleShot(600000, &app, &QCoreApplication::quit);
    app.exec();
    const double tookMs = savedNs / 1e6;

    const int b = vr40::blockSize(version);
    const int k = vr40::blocksPerGroup(e, b);
    const int blocks = 1 + 60 * k + (k > 0 ? k - 1 : 0);  // the first block is read whatever E is
    const double identityMs = wireMs(11, 18, baud) + 500 + wireMs(11, 13, baud);
    const double perBlockMs = vr40::readPauseMs(version) + wireMs(11, 9 + b, baud);
    const double expectedMs = identityMs + vr40::TransferStartPauseMs + blocks * perBlockMs;
    QFile saved(prompt.path);
    std::printf("VR40 %s backup, E = %d (%d blocks of %d bytes a group), at %d baud\n", version.constData(), e, k, b,
                baud);
    std::printf("  blocks read:          %d\n", blocks);
    std::printf("  pace + wire:          %.2f s (%.1f ms a block)\n", expectedMs / 1000, perBlockMs);
    std::printf("  took:                 %.2f s\n", tookMs / 1000);
    std::printf("  over pace + wire:     %+.1f %% (goal: within 10 %%)\n", 100.0 * (tookMs - expectedMs) / expectedMs);
    app.processEvents();
    const bool ok = saved.open(QIODevice::ReadOnly) && saved.readAll().mid(13) == device->memory();
    std::printf("  file equals memory:   %s\n", ok ? "yes" : "no");
    Prompt::install(nullptr);
    return ok && savedNs > 0 ? 0 : 1;
}
