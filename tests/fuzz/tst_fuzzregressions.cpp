// Every seed and every kept crash input of the fuzz targets, replayed through the targets'
// own entries: the plain and sanitizer builds see again what the fuzzers once found.
#include "cli/ctl.h"
#include "targets.h"

#include <QDir>
#include <QFile>
#include <QTest>

using namespace vlm;

class TestFuzzRegressions : public QObject
{
    Q_OBJECT
private slots:
    void replay_data()
    {
        QTest::addColumn<int>("target");
        for (fuzz::Target t : fuzz::AllTargets)
            QTest::newRow(qPrintable(fuzz::targetName(t))) << int(t);
    }
    void replay()
    {
        QFETCH(int, target);
        const auto t = fuzz::Target(target);
        const QString name = fuzz::targetName(t);
        int seeds = 0;
        for (const QString folder : {QStringLiteral("corpus"), QStringLiteral("regressions")}) {
            const QDir dir(QStringLiteral(VLM_FUZZ_DIR "/%1/%2").arg(folder, name));
            for (const QFileInfo &fi : dir.entryInfoList(QDir::Files)) {
                QFile f(fi.filePath());
                QVERIFY2(f.open(QIODevice::ReadOnly), qPrintable(fi.filePath()));
                const QByteArray bytes = f.readAll();
                fuzz::fuzzOne(t, reinterpret_cast<const uint8_t *>(bytes.constData()), size_t(bytes.size()));
                seeds += folder == QLatin1String("corpus");
            }
        }
        QVERIFY2(seeds > 0, qPrintable(QStringLiteral("no seeds for ") + name));
    }

    // The fuzzer's view of vlmctl: the same refusals as a run, and no port opened for a
    // line that would run (the port named here does not exist).
    void ctlCheck_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("refusal");
        QTest::newRow("runs") << "kx310 read --port /nonexistent/tty --addr 1" << "";
        QTest::newRow("help") << "kx310 --help --bogus" << "";
        QTest::newRow("listing") << "models" << "";
        QTest::newRow("scan") << "scan --port /nonexistent/tty --from 3 --to 4" << "";
        QTest::newRow("unknown option") << "kx310 read --bogus" << "未知选项 --bogus";
        QTest::newRow("no model") << "--port p" << "需要型号和命令（见 vlmctl --help）";
        QTest::newRow("unknown model") << "xx1 read --port p" << "未知型号 xx1（见 vlmctl models）";
        QTest::newRow("no verb") << "kx310 --port p" << "kx310 需要一个命令（见 vlmctl kx310 --help）";
        QTest::newRow("listing args") << "ports 1" << "ports 不带参数";
        QTest::newRow("scan range") << "scan --port p --from 9 --to 2" << "--from 不能大于 --to";
        QTest::newRow("scan-only option") << "kx310 read --port p --from 1"
                                          << "--models、--from、--to 和 --margin 只用于 scan";
        QTest::newRow("address") << "kx310 read --port p --addr 256" << "--addr 的范围是0..255";
        QTest::newRow("value missing") << "kx310 read --port" << "--port 需要一个值";
    }
    void ctlCheck()
    {
        QFETCH(QString, line);
        QFETCH(QString, refusal);
        QCOMPARE(ctl::check(QStringList{QStringLiteral("vlmctl")} + line.split(' ')), refusal);
    }
};

QTEST_GUILESS_MAIN(TestFuzzRegressions)
#include "tst_fuzzregressions.moc"
