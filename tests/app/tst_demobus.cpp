// The demo bus serves every panel that exists: the sensors at their panels' defaults,
// the switch collectors where a search has to find them.
#include "devices/kx310.h"
#include "devices/mz21.h"
#include "devices/mz44.h"
#include "link/comport.h"
#include "sim/demobus.h"

#include <QTest>

using namespace vlm;

class TestDemoBus : public QObject
{
    Q_OBJECT
private slots:
    void everyModelAnswers()
    {
        auto bus = sim::startDemoBus();
        QVERIFY(bus);
        const QString port = bus->portPath();
        {
            auto p = OpenComPort(port, 9600);
            QVERIFY(p);
            const OpResult plain = kx310::read(*p, kx310::Variant::Plain, 0);
            QVERIFY2(plain.ok(), "KX310 at 0, 9600");
            QVERIFY(plain.value("dewpoint").isEmpty());
            const OpResult v63 = kx310::read(*p, kx310::Variant::V63, 0);
            QVERIFY2(v63.ok(), "KX310(V63.1) at 0, 9600");
            QVERIFY(!v63.value("dewpoint").isEmpty());
            // Not where the switch panels look first.
            QVERIFY(!mz21::probe(*p, 255));
            QVERIFY(!mz44::probe(*p, 0));
        }
        {
            auto p = OpenComPort(port, 4800);
            QVERIFY(p);
            QVERIFY(mz21::probe(*p, 7));
        }
        {
            auto p = OpenComPort(port, 19200);
            QVERIFY(p);
            QVERIFY(mz44::probe(*p, 12));
        }
    }
};

QTEST_GUILESS_MAIN(TestDemoBus)
#include "tst_demobus.moc"
