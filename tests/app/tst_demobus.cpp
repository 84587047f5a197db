// The demo bus serves every panel that exists: the sensors at their panels' defaults,
// the switch collectors where a search has to find them.
#include "devices/em20.h"
#include "devices/em45.h"
#include "devices/em60.h"
#include "devices/em72.h"
#include "devices/fd300.h"
#include "devices/kx310.h"
#include "devices/kx315.h"
#include "devices/kx360.h"
#include "devices/mz21.h"
#include "devices/mz44.h"
#include "devices/nv27.h"
#include "devices/px12.h"
#include "devices/vr40.h"
#include "devices/vr40n.h"
#include "devices/vr40nx.h"
#include "devices/vr90.h"
#include "devices/px30.h"
#include "link/comport.h"
#include "sim/demobus.h"
#include "sim/kx360sim.h"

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
            // A string of PX12 units from 60 with one place empty, for the multi-unit
            // acquisition; none where the PX12 panel looks first.
            for (int a : {60, 61, 62, 64, 65})
                QVERIFY2(px12::readBattery(*p, a).ok(), qPrintable(QString("PX12 at %1").arg(a)));
            QVERIFY(!px12::probe(*p, 63));
            QVERIFY(!px12::probe(*p, 0));
            // The PX30 away from its panel's address 0, with its groups.
            QCOMPARE(px30::queryGroups(*p, 70).value("completed"), QString("4"));
            QVERIFY(!px30::queryGroups(*p, 0).ok());
            // The VR40 family for the search to find, each at an address of its own.
            QVERIFY(!vr40::probe(*p, 1));
            QVERIFY(vr40::probe(*p, 42));
            QVERIFY(vr40n::probe(*p, 46));
            QVERIFY(!kx360::probe(*p, 0));
            QVERIFY(!em20::probe(*p, 1));
            QVERIFY(!em45::probe(*p, 1));
            QVERIFY(!em60::probe(*p, 0));
            QVERIFY(!em72::probe(*p, 1));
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
            QVERIFY(em60::readCycles(*p, 23).ok());
        }
        {
            auto p = OpenComPort(port, 19200);
            QVERIFY(p);
            QVERIFY(mz44::probe(*p, 12));
            QVERIFY(em45::readSettings(*p, 22).ok());
        }
        {
            // The FD300 is for the search to find, at 33 and 19200, with a log already.
            auto p = OpenComPort(port, 19200);
            QVERIFY(p);
            QVERIFY(fd300::probe(*p, 33));
            QVERIFY(fd300::readLogCount(*p, 33).value("count").toInt() >= 12);
            QVERIFY(fd300::readStatus(*p, 33).ok());
        }
        {
            // Nothing before it answers its probe where the other devices sit.
            const QList<std::pair<int, int>> others{{9600, 0}, {9600, 1}, {4800, 7}, {4800, 9}, {19200, 12}, {2400, 3}};
            for (const auto &[baud, address] : others) {
                auto p = OpenComPort(port, baud);
                QVERIFY(p);
                QVERIFY2(!fd300::probe(*p, address), qPrintable(QString("%1 at %2").arg(address).arg(baud)));
            }
        }
        {
            // The KX360 is for the search to find.
            auto p = OpenComPort(port, 2400);
            QVERIFY(p);
            QVERIFY(kx360::probe(*p, 3));
            // The meters are for their searches to find, away from their panels' defaults.
            QVERIFY(em45::read(*p, 21).ok());
            QVERIFY(em72::read(*p, 24).ok());
        }
        {
            auto p = OpenComPort(port, 1200);
            QVERIFY(p);
            QVERIFY(vr40nx::probe(*p, 44));
        }
    }

    // The KX360's temperatures swing over five minutes: wherever the swing stands, rising or
    // falling, each value its panel shows lies in a range a fire sensor can measure.
    void kx360ValuesArePlausible()
    {
        auto bus = sim::startDemoBus();
        QVERIFY(bus);
        auto *dev = bus->device<sim::Kx360Device>("kx360", 3);
        QVERIFY(dev);
        auto p = OpenComPort(bus->portPath(), 2400);
        QVERIFY(p);
        const auto within = [](const OpResult &r, const char *key, double low, double high) {
            bool ok = false;
            const double v = r.value(QString::fromLatin1(key)).toDouble(&ok);
            return ok && v >= low && v <= high;
        };
        for (int at = 0; at < 300; at += 20) {
            dev->setSwingAt(at);
            const OpResult r = kx360::read(*p, 3);
            QVERIFY2(r.ok(), qPrintable(r.message));
            const QString shown = QString("at %1 s: initial %2 current %3 difference %4 humidity %5")
                                      .arg(at)
                                      .arg(r.value("initial"), r.value("current"), r.value("difference"),
                                           r.value("humidity"));
            QVERIFY2(within(r, "initial", -40, 125), qPrintable(shown));
            QVERIFY2(within(r, "current", -40, 125), qPrintable(shown));
            QVERIFY2(within(r, "difference", 0, 20), qPrintable(shown));
            QVERIFY2(within(r, "humidity", 0, 100), qPrintable(shown));
        }
    }
};

QTEST_GUILESS_MAIN(TestDemoBus)
#include "tst_demobus.moc"
