// The window keeps turning while a silent device is polled with 500 ms waits. Run alone
// (see tests/CMakeLists.txt) so that other tests' load does not stall the heartbeat.
#include "panels/temperature/kx310dlg.h"
#include "support/paneldriver.h"
#include "support/promptrecorder.h"
#include "support/simfixture.h"

#include <QElapsedTimer>
#include <QTest>
#include <QTimer>

using namespace vlm;

class TestHeartbeat : public QObject
{
    Q_OBJECT
private slots:
    void heartbeatWhileSilent()
    {
        SimFixture sim({{"kx310", 1, 9600}});
        QVERIFY(sim.ok());
        PromptRecorder prompts;
        CKx310Dlg panel(nullptr);
        panel.setAttribute(Qt::WA_DeleteOnClose, false);
        panel.show();
        PanelDriver d(&panel);
        d.typePort(sim.port());
        d.type(1003, "9");  // nobody there
        d.type(1006, "0");
        d.click(CKx310Dlg::PlainButtonId);
        QVERIFY(waitFor([&] { return d.text(CKx310Dlg::PlainButtonId) == "停止监测"; }, 2000));

        QElapsedTimer clock;
        clock.start();
        qint64 last = 0, worst = 0;
        QTimer beat;
        QObject::connect(&beat, &QTimer::timeout, [&] {
            const qint64 now = clock.elapsed();
            worst = std::max(worst, now - last);
            last = now;
        });
        beat.start(5);
        QTest::qWait(1600);
        beat.stop();
        d.click(CKx310Dlg::PlainButtonId);
        // A thread that waited for the device would show gaps of 500 ms; this machine's
        // scheduler alone has shown gaps of up to 175 ms, so the bound sits between.
        QVERIFY2(d.text(1008).toInt() >= 2, qPrintable(d.text(1008)));
        QVERIFY2(worst < 300, qPrintable(QString("longest gap %1 ms").arg(worst)));
        QVERIFY(prompts.messages.isEmpty());
    }
};

QTEST_MAIN(TestHeartbeat)
#include "tst_heartbeat.moc"
