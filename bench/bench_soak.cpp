// Soak with fault accounting: a panel polls a simulated device at period 0 for many polls
// while the simulator injects each kind of fault on a share of the frames, at most one a
// frame. Every fault the simulator fired must come back as exactly one failure counted by
// the program's exchanges (none taken as a good reading, none counted twice), and the
// process's memory must stay flat. A trickled reply must read well. A stream that never
// ends stops only when its device hears the next frame, and bytes of it still on their
// way may spoil that clean reply as well: such a reply is one failure more and one good
// reading less, and only those replies may fail without a fault of their own.
//
//   bench_soak [--polls N] [--model kx310|mz44] [--share S] [--margin MS]
//
// Exit 0 when the counts agree and memory stayed within its bound, 1 otherwise.

#include "link/exchange.h"
#include "link/line.h"
#include "panels/devicepanel.h"
#include "panels/switch/switchpanel.h"
#include "panels/temperature/kx310dlg.h"
#include "sim/simbus.h"

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <deque>
#include <memory>

using namespace vlm;

namespace {

// Memory may grow this much from the first 10 % mark to the end (caches warm up before).
constexpr qint64 kGrowthKb = 4096;

struct Memory
{
    qint64 rssKb = 0;
    qint64 hwmKb = 0;
};

Memory memoryNow()
{
    Memory m;
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return m;
    for (const QByteArray &line : f.readAll().split('\n')) {
        auto value = [&line](const char *key) { return line.mid(int(qstrlen(key))).trimmed().split(' ').value(0).toLongLong(); };
        if (line.startsWith("VmRSS:"))
            m.rssKb = value("VmRSS:");
        else if (line.startsWith("VmHWM:"))
            m.hwmKb = value("VmHWM:");
    }
    return m;
}

// A reply shaped by this fault must still read well (its bytes come slowly but in time).
const QString kReadsWell = QStringLiteral("good");

// The failure the program must count for a reply shaped by each fault kind; kinds not
// listed (or new ones) take part in the totals only.
QString expectedFailure(const QString &fault, bool ascii)
{
    if (ascii && fault == QLatin1String("wrongcheck"))
        return QStringLiteral("wrong reply");
    static const QMap<QString, QString> map{
        {"silence", "timeout"},          {"delay", "timeout"},         {"late", "timeout"},
        {"short", "short"},              {"wrongcheck", "wrong check"}, {"extra", "surplus"},
        {"otheraddress", "wrong reply"}, {"otherfunction", "wrong reply"}, {"badcount", "wrong reply"},
        {"nonhex", "wrong reply"},       {"split", "short"},           {"endless", "surplus"},
        {"trickle", kReadsWell},
    };
    return map.value(fault);
}

struct Model
{
    QString word;        // the simulator's model
    int address = 1;
    int baud = 9600;
    int requestBytes = 8;
    int replyBytes = 9;
    int timeoutMs = 500;  // the read's own wait, which the line's wait only shortens
    bool ascii = false;  // replies without a check byte: a spoiled end is a wrong reply
    std::function<DevicePanel *()> makePanel;
    int pollButton = 0;  // object name of the button that starts polling
};

Model modelFor(const QString &word)
{
    if (word == QLatin1String("mz44"))
        return {word, 12, 9600, 5, 8, 200, true, [] { return new CMz44Dlg(nullptr); }, 1135};
    return {QStringLiteral("kx310"), 1, 9600, 8, 9, 500, false, [] { return new CKx310Dlg(nullptr); }, CKx310Dlg::PlainButtonId};
}

void runFor(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

int usage()
{
    std::fprintf(stderr, "usage: bench_soak [--polls N] [--model kx310|mz44] [--share S] [--margin MS]\n");
    return 2;
}

}  // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);

    qint64 polls = 100000;
    double share = 0.01;
    int marginMs = 80;
    QString modelWord = QStringLiteral("kx310");
    const QStringList args = app.arguments();
    for (int i = 1; i < args.size(); ++i) {
        const QString a = args.at(i);
        const QString v = args.value(i + 1);
        bool ok = true;
        if (a == QLatin1String("--polls"))
            polls = v.toLongLong(&ok);
        else if (a == QLatin1String("--share"))
            share = v.toDouble(&ok);
        else if (a == QLatin1String("--margin"))
            marginMs = v.toInt(&ok);
        else if (a == QLatin1String("--model"))
            modelWord = v;
        else
            return usage();
        ++i;
        if (!ok || polls <= 0 || share < 0 || marginMs < 0)
            return usage();
    }
    const Model model = modelFor(modelWord);
    const QStringList kinds = sim::faultNames();
    if (share * kinds.size() > 1.0)
        return usage();

    // The reply wait: the model's own (hundreds of ms) would make the silences cost most of
    // the run; the line time of request and reply plus a margin is what a bus scan uses.
    const int waitMs =
        std::min(model.timeoutMs, lineWaitMs(model.baud, model.requestBytes, model.replyBytes, marginMs));
    // A late reply comes after the wait has given up on it, halfway through the time the
    // read repeated at once keeps the line quiet for it.
    const int delayMs = waitMs + lateReplyQuietMs(model.baud, model.replyBytes) / 2;

    sim::SimBus bus;
    bus.setTiming(sim::Timing::Fast);
    bus.setOneFaultAFrame(true);
    if (!bus.addDevice(model.word, model.address, model.baud)) {
        std::fprintf(stderr, "bench_soak: no %s at %d, %d baud\n", qPrintable(model.word), model.address, model.baud);
        return 1;
    }
    for (const QString &kind : kinds)
        bus.addFault(model.word, model.address, sim::Fault{*sim::faultKindFromName(kind), share, delayMs});
    // A late reply is meant to come while the read repeated after its time-out keeps the
    // line quiet, before that read goes out; one the machine delivered later than that
    // crosses a later exchange and spoils it. Both observers run on the bus thread.
    std::deque<qint64> recentFrames;
    std::atomic<int> crossed{0};
    // A stream that never ends stops only when its device hears its next frame: bytes of it
    // still on their way spoil that frame's clean reply too. Those replies are counted, and
    // only they may fail without a fault of their own.
    std::atomic<int> afterStream{0};
    std::atomic<int> faultAfterStream{0};  // its failure may then show as another kind
    bool streaming = false;
    bus.setFrameObserver([&recentFrames](const sim::ReceivedFrame &f) {
        recentFrames.push_back(f.msSinceStart);
        if (recentFrames.size() > 64)
            recentFrames.pop_front();
    });
    bus.setReplyObserver([&recentFrames, &crossed, &afterStream, &faultAfterStream, &streaming,
                          delayMs](const sim::SentReply &r) {
        if (streaming && r.faults.isEmpty() && !r.bytes.isEmpty())
            ++afterStream;
        else if (streaming && !r.faults.isEmpty())
            ++faultAfterStream;
        streaming = r.faults.contains(QLatin1String("endless"));
        if (!r.faults.contains(QLatin1String("delay")))
            return;
        for (qint64 at : recentFrames)
            if (at > r.msSinceStart - delayMs + 1 && at <= r.msSinceStart) {
                ++crossed;
                return;
            }
    });
    if (!bus.start()) {
        std::fprintf(stderr, "bench_soak: cannot open a pseudo-terminal\n");
        return 1;
    }
    const QString port = bus.portPath();

    // The line's thread waits no longer than waitMs for any reply, for the whole run.
    auto claim = LineClient::claim(port);
    Line::of(port)->post([marginMs](LineAccess &) { static thread_local ReplyWaitFromLine wait(marginMs); });

    std::printf("Soak: %s at %d baud, address %d, simulator in fast timing, panel polling at period 0\n",
                qPrintable(model.word), model.baud, model.address);
    std::printf("  %lld polls; each of %lld fault kinds on %.2f %% of the frames, at most one a frame\n", polls,
                qint64(kinds.size()), 100 * share);
    std::printf("  reply wait %d ms (line time + %d ms margin); delay faults %d ms\n\n", waitMs, marginMs, delayMs);

    std::unique_ptr<DevicePanel> panel(model.makePanel());
    panel->setAttribute(Qt::WA_DeleteOnClose, false);
    panel->findChild<QComboBox *>(QStringLiteral("1000"))->setEditText(port);
    panel->findChild<QComboBox *>(QStringLiteral("1001"))->setCurrentText(QString::number(model.baud));
    panel->findChild<QLineEdit *>(QStringLiteral("1003"))->setText(QString::number(model.address));
    panel->findChild<QLineEdit *>(QStringLiteral("1006"))->setText(QStringLiteral("0"));
    auto *good = panel->findChild<QLabel *>(QStringLiteral("1007"));
    auto *failed = panel->findChild<QLabel *>(QStringLiteral("1008"));
    QPushButton *button = panel->findChild<QPushButton *>(QString::number(model.pollButton));
    if (!good || !failed || !button) {
        std::fprintf(stderr, "bench_soak: the panel lacks its poll controls\n");
        return 1;
    }
    panel->show();

    resetExchangeCounts();
    bus.resetCounts();
    const Memory start = memoryNow();
    std::printf("%8s %10s %10s %10s %10s %8s\n", "polls", "good", "failed", "RSS kB", "VmHWM kB", "s");
    std::printf("%8d %10d %10d %10lld %10lld %8.1f\n", 0, 0, 0, start.rssKb, start.hwmKb, 0.0);

    QElapsedTimer clock;
    clock.start();
    QList<Memory> marks;
    qint64 nextMark = polls / 10;
    QEventLoop loop;
    QTimer watch;
    watch.setInterval(20);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        const qint64 done = good->text().toLongLong() + failed->text().toLongLong();
        while (done >= nextMark && nextMark <= polls) {
            const Memory m = memoryNow();
            marks.append(m);
            std::printf("%8lld %10lld %10lld %10lld %10lld %8.1f\n", done, good->text().toLongLong(),
                        failed->text().toLongLong(), m.rssKb, m.hwmKb, clock.elapsed() / 1000.0);
            std::fflush(stdout);
            nextMark += polls / 10;
        }
        if (done >= polls) {
            button->click();  // stop, as a person would
            loop.quit();
        }
    });
    button->click();
    watch.start();
    loop.exec();
    watch.stop();
    const double seconds = clock.elapsed() / 1000.0;
    // The read in flight when polling stopped, and any late reply, settle.
    runFor(3 * delayMs + 200);

    const ExchangeCounts program = exchangeCounts();
    const sim::SimCounts fired = bus.counts();
    const Memory end = memoryNow();
    const QString shownGood = good->text();
    const QString shownFailed = failed->text();
    panel.reset();
    claim.reset();
    bus.stop();
    bus.setFrameObserver({});
    bus.setReplyObserver({});

    std::printf("\n%lld exchanges in %.1f s (%.0f a second); the panel shows %s good, %s failed\n", program.total(),
                seconds, program.total() / seconds, qPrintable(shownGood), qPrintable(shownFailed));
    std::printf("simulator: %s; %s\n", qPrintable(sim::countsSummary(fired).join(QStringLiteral("; "))),
                qPrintable(QStringLiteral("%1 replies clean").arg(fired.cleanReplies)));

    // Faults by the failure they must cause, beside the failures the program counted.
    bool agree = true;
    std::printf("\n%-14s %-40s %10s %10s\n", "failure", "faults fired (kind count)", "fired", "counted");
    QMap<QString, qint64> firedBy;
    QMap<QString, QStringList> kindsBy;
    qint64 unmapped = 0;
    qint64 readWell = 0;
    for (auto it = fired.faults.cbegin(); it != fired.faults.cend(); ++it) {
        const QString failure = expectedFailure(it.key(), model.ascii);
        if (failure == kReadsWell) {
            readWell += it.value();
            continue;
        }
        if (failure.isEmpty()) {
            unmapped += it.value();
            continue;
        }
        firedBy[failure] += it.value();
        kindsBy[failure].append(QStringLiteral("%1 %2").arg(it.key()).arg(it.value()));
    }
    // Failures beyond the faults: clean replies spoiled by a stream's last bytes (no more
    // than there were such replies, and each a good reading less), and exchanges the
    // simulator never answered (a request cut short by the stop, or lost in a stream).
    const qint64 spoiling = fired.faultsFired() - readWell;
    const qint64 spoiledByStream = fired.cleanReplies + readWell - program.good;
    const qint64 unanswered = program.total() - (fired.cleanReplies + readWell + spoiling);
    qint64 beyond = 0;
    for (const auto &[failure, counted] : program.failures()) {
        const bool same = firedBy.value(failure) == counted;
        beyond += std::max<qint64>(0, counted - firedBy.value(failure));
        std::printf("%-14s %-40s %10lld %10lld %s\n", qPrintable(failure), qPrintable(kindsBy.value(failure).join(", ")),
                    firedBy.value(failure), counted, same ? "" : "<- differs");
    }
    if (unmapped > 0)
        std::printf("%-14s %-40s %10lld\n", "(not mapped)", "", unmapped);
    // Beyond those, a failure counted under another kind than its fault's is one a stream
    // spoiled further.
    const qint64 moved = beyond - spoiledByStream - unanswered;
    const bool totals = program.failed() == spoiling + spoiledByStream + unanswered && unanswered >= 0 &&
                        unanswered <= 2 && spoiledByStream <= afterStream.load() &&
                        // Kinds the table does not know may have caused any failure: judged in the total only.
                        (unmapped > 0 || (moved >= 0 && moved <= faultAfterStream.load()));
    agree = agree && totals;
    // A fault taken as a good reading shows here: more good exchanges than clean replies
    // and replies that must read well.
    const bool goodIsClean = spoiledByStream >= 0;
    agree = agree && goodIsClean;
    std::printf("\nclean replies right after an endless stream %d, of them spoiled by its last bytes %lld\n",
                afterStream.load(), spoiledByStream);
    std::printf("replies with a fault right after an endless stream %d, of them counted as another kind %lld\n",
                faultAfterStream.load(), moved);
    std::printf("exchanges the simulator did not answer %lld\n", unanswered);
    std::printf("total faults fired that spoil a reply %lld + spoiled by a stream %lld + unanswered %lld, failures "
                "counted %lld: %s\n",
                spoiling, spoiledByStream, unanswered, program.failed(), totals ? "equal" : "DIFFERENT");
    std::printf("clean replies %lld + replies that must read well %lld - spoiled by a stream %lld, good exchanges "
                "%lld: %s\n",
                fired.cleanReplies, readWell, spoiledByStream, program.good, goodIsClean ? "equal" : "DIFFERENT");
    std::printf("late replies that reached the line after a later request (the machine too slow for the "
                "quiet time): %d\n", crossed.load());

    const Memory base = marks.isEmpty() ? start : marks.first();
    const bool flat = end.rssKb - base.rssKb <= kGrowthKb;
    std::printf("memory: RSS %lld kB at start, %lld kB at 10 %%, %lld kB at the end (growth %lld kB, bound %lld kB): "
                "%s; VmHWM %lld kB\n",
                start.rssKb, base.rssKb, end.rssKb, end.rssKb - base.rssKb, kGrowthKb, flat ? "flat" : "GROWING",
                end.hwmKb);
    Line::shutDownAll(2000);
    return agree && flat ? 0 : 1;
}
