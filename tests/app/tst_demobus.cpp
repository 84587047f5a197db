// The demo bus serves every panel that exists: the sensors at their panels' defaults,
// the switch collectors where a search has to find them.
#include "devices/em20.h"
#include "devices/kx310.h"
#include "devices/kx315.h"
#include "devices/kx360.h"
#include "devices/mz21.h"
#include "devices/mz44.h"
#include "devices/nv27.h"
#include "devices/vr40.h"
#include "devices/vr40n.h"
#include "devices/vr40nx.h"
#include "devices/vr90.h"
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
            const OpResult nv27 = nv27::read(*p, 0);
            QVERIFY2(nv27.ok(), "NV27 at 0, 9600");
            QVERIFY(!nv27.value("probe1").isEmpty());
            // The KX315 at its panel's defaults, with a log in each memory.
            QVERIFY2(kx315::read(*p, 1).ok(), "KX315 at 1, 9600");
            QVERIFY(kx315::readLogCount(*p, 1, kx315::Log::Records).value("count").toInt() > 0);
            QVERIFY(kx315::readLogCount(*p, 1, kx315::Log::Averages).value("count").toInt() > 0);
            // The VR90 at its panel's defaults, with about twenty log entries.
            QVERIFY2(vr90::resetAlarms(*p, 0).ok(), "VR90 at 0, 9600");
            QCOMPARE(vr90::readLogEntry(*p, 0, 19).rows.value(0).value(2).second, QString("空调2"));
            // The VR40 family for the search to find, each at an address of its own.
            QVERIFY(!vr40::probe(*p, 1));
            QVERIFY(vr40::probe(*p, 42));
            QVERIFY(vr40n::probe(*p, 46));
            QVERIFY(!kx360::probe(*p, 0));
            QVERIFY(!em20::probe(*p, 1));
            // Not where the switch panels look first.
            QVERIFY(!mz21::probe(*p, 255));
            QVERIFY(!mz44::probe(*p, 0));
        }
        {
            auto p = OpenComPort(port, 4800);
            QVERIFY(p);
            QVERIFY(mz21::probe(*p, 7));
            // The EM20 is for the search to find, away from its panel's address 1 at 9600.
            QVERIFY(em20::probe(*p, 9));
        }
        {
            auto p = OpenComPort(port, 19200);
            QVERIFY(p);
            QVERIFY(mz44::probe(*p, 12));
        }
        {
            // The KX360 is for the search to find.
            auto p = OpenComPort(port, 2400);
            QVERIFY(p);
            QVERIFY(kx360::probe(*p, 3));
        }
        {
            auto p = OpenComPort(port, 1200);
            QVERIFY(p);
            QVERIFY(vr40nx::probe(*p, 44));
        }
    }
};

QTEST_GUILESS_MAIN(TestDemoBus)
#include "tst_demobus.moc"
