// Replies written byte by byte from the protocols' rules, not by our simulator, answered by a
// scripted peer on a real pseudo-terminal: checksum-frame replies are judged by their length
// and check alone, whatever their header holds; a Modbus reply must come from the address and
// for the function asked, with the byte count the function fixes, and one that does not is as
// good as none, never a bad check.
#include "devices/modeltable.h"
#include "link/comport.h"
#include "link/trafficlog.h"
#include "support/scriptedpeer.h"

#include <QTest>

using namespace vlm;

namespace {
// Request and reply as hex; an empty request answers every request.
using Script = QList<QPair<QByteArray, QByteArray>>;

OpResult run(const QString &model, const QString &verbName, long long address, const Script &script,
             const QMap<QString, QString> &args = {})
{
    ScriptedPeer peer;
    if (!peer.start())
        return OpResult::failed(QStringLiteral("no pseudo-terminal"));
    for (const auto &[request, reply] : script) {
        if (request.isEmpty())
            peer.answerAll(QByteArray::fromHex(reply));
        else
            peer.answer(QByteArray::fromHex(request), QByteArray::fromHex(reply));
    }
    const ModelEntry *m = findModel(model);
    const std::unique_ptr<ComPort> port = openPort(peer.portPath(), m->baud);
    if (!port)
        return OpResult::failed(QStringLiteral("port"));
    VerbCall call;
    call.address = address;
    call.baud = m->baud;
    call.values = args;
    return m->verb(verbName)->run(*port, call);
}

QString shown(const OpResult &r)
{
    QStringList parts;
    for (const auto &[k, v] : r.values)
        parts << k + '=' + v;
    return parts.join(' ');
}

// The NV27 at address 0: its probe count (2) and its temperatures; PT100 25.0, -25.0, 0.0,
// -0.1 and probes 0.1, -2.0.
const QByteArray kNv27Count = "143f00000c0000ffb4";
const QByteArray kNv27Temps = "143f00000b0000ffb5";
const QString kNv27Values =
    "count=2 pt100_1=25.0 pt100_2=-25.0 pt100_3=0.0 pt100_4=-0.1 probe1=0.1 probe2=-2.0";
const QString kPx12Values = "voltage=12.000 temperature=-25.0";
}  // namespace

class TestReplyHeaders : public QObject
{
    Q_OBJECT

private slots:
    void replies_data()
    {
        QTest::addColumn<QString>("model");
        QTest::addColumn<QString>("verb");
        QTest::addColumn<long long>("address");
        QTest::addColumn<Script>("script");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("values");  // as shown, when ok

        // NV27: "14 3F 00 address command length" is what we send; the reply's header may
        // hold anything.
        QTest::newRow("nv27 usual header") << "nv27" << "read" << 0LL
            << Script{{kNv27Count, "143f00000c000102ffb1"}, {kNv27Temps, "143f00000b000c00fa80fa0000800100018014fc1f"}}
            << true << "" << kNv27Values;
        QTest::newRow("nv27 other header") << "nv27" << "read" << 0LL
            << Script{{kNv27Count, "145566778899aa02fd00"}, {kNv27Temps, "1500010203040500fa80fa0000800100018014fc66"}}
            << true << "" << kNv27Values;
        QTest::newRow("nv27 wrong check") << "nv27" << "read" << 0LL
            << Script{{kNv27Count, "143f00000c000102ffb1"}, {kNv27Temps, "143f00000b000c00fa80fa0000800100018014fc00"}}
            << false << "检验错!" << "";
        QTest::newRow("nv27 one byte short") << "nv27" << "read" << 0LL
            << Script{{kNv27Count, "143f00000c000102ff"}} << false << "读数据失败！" << "";
        // PX12: bytes 0-4 are neither checked nor used.
        QTest::newRow("px12 usual header") << "px12" << "read" << 1LL
            << Script{{"142f010000ffcf", "142f0100042ee080fafd43"}} << true << "" << kPx12Values;
        QTest::newRow("px12 other bytes 0-4") << "px12" << "read" << 1LL
            << Script{{"142f010000ffcf", "14000000002ee080fafd77"}} << true << "" << kPx12Values;
        QTest::newRow("px12 setting, other bytes 0-4") << "px12" << "set-correction" << 1LL
            << Script{{"142f01030204d2fef4", "1020304050fffe20"}} << true << "设置校正值成功!!!" << "status=255";
        // Modbus: address, function and byte count are the standard's.
        QTest::newRow("mz21 its answer") << "mz21" << "read" << 1LL << Script{{"010400020002d00b", "01040205217a78"}}
            << true << "" << "B1=1 B2=0 B3=1 B4=0 B5=0 B6=0 L0=1 L1=0 L2=0 L3=0 L4=0 L5=1 L6=0 L7=0";
        QTest::newRow("mz21 another address") << "mz21" << "read" << 1LL << Script{{"", "02040205213e78"}}
            << false << "读数据失败！" << "";
        QTest::newRow("mz21 another function") << "mz21" << "read" << 1LL << Script{{"", "01030205217b0c"}}
            << false << "读数据失败！" << "";
        QTest::newRow("mz21 wrong check") << "mz21" << "read" << 1LL << Script{{"", "01040205217a79"}}
            << false << "检验错!" << "";
        QTest::newRow("kx360 another address") << "kx360" << "read" << 1LL
            << Script{{"", "02040a000000fa0104001002587fff"}} << false << "读数据失败！" << "";
        QTest::newRow("kx315 another function") << "kx315" << "read" << 1LL
            << Script{{"", "01030600fa0258006478e1"}} << false << "读数据失败！" << "";
        QTest::newRow("em20 another address") << "em20" << "read" << 1LL
            << Script{{"", "05041600000000000000000000000000000000000000000000636c"}} << false << "读数据失败！" << "";
        QTest::newRow("fd300 clock, another address") << "fd300" << "read-clock" << 1LL
            << Script{{"", "02030820260115103000451667"}} << false << "读数据错误" << "";
        QTest::newRow("fd300 clock, its answer") << "fd300" << "read-clock" << 1LL
            << Script{{"", "01030820260115103000451923"}} << true << ""
            << "year=2026 month=1 day=15 hour=10 minute=30 second=45";
    }

    void replies()
    {
        QFETCH(QString, model);
        QFETCH(QString, verb);
        QFETCH(long long, address);
        QFETCH(Script, script);
        QFETCH(bool, ok);
        QFETCH(QString, message);
        QFETCH(QString, values);
        const OpResult r = run(model, verb, address, script, verb == "set-correction" ? QMap<QString, QString>{{"V", "1234"}}
                                                                                          : QMap<QString, QString>{});
        QCOMPARE(r.ok(), ok);
        QCOMPARE(r.message, message);
        if (ok && !values.isEmpty()) {
            const QString got = shown(r);
            QVERIFY2(got.startsWith(values), qPrintable(got));
        }
    }

    // A reply taken with a header other than ours says so in the traffic monitor.
    void otherHeaderNoted()
    {
        trafficlog::listen();
        const qint64 before = trafficlog::lastSerial();
        const OpResult r = run("px12", "read", 1, {{"142f010000ffcf", "14000000002ee080fafd77"}});
        QVERIFY(r.ok());
        const QList<TrafficEntry> entries = trafficlog::since(before, 10);
        trafficlog::unlisten();
        QCOMPARE(entries.size(), 1);
        QCOMPARE(entries[0].verdict, Verdict::Good);
        QCOMPARE(entries[0].note, QString("数据头 14 00 00 00 00，应为 14 2f 01 00 04"));
    }
};

QTEST_GUILESS_MAIN(TestReplyHeaders)
#include "tst_replyheaders.moc"
