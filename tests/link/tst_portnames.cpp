// Port names and port locks: a typed name becomes a device path (relative paths, bare
// names), and one device is one port whatever it is called, across programs too.
#include "link/comport.h"
#include "support/simfixture.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

using namespace vlm;

namespace {
QString ctlPath()
{
    const QByteArray v = qgetenv("VLMCTL");
    return v.isEmpty() ? QCoreApplication::applicationDirPath() + "/../vlmctl" : QString::fromLocal8Bit(v);
}

struct Ctl
{
    int exitCode = -1;
    QJsonObject result;
};

Ctl runCtl(const QStringList &args)
{
    QProcess p;
    p.start(ctlPath(), QStringList{"--json"} + args);
    Ctl out;
    if (!p.waitForFinished(10000))
        return out;
    out.exitCode = p.exitCode();
    out.result = QJsonDocument::fromJson(p.readAllStandardOutput()).object();
    return out;
}

// Whether the terminal at `path` is in exclusive mode, asked through a descriptor of our
// own (root may open it whatever the mode); nullopt where the system cannot say.
std::optional<bool> exclusive(const QString &path)
{
#ifdef TIOCGEXCL
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (fd < 0)
        return std::nullopt;
    int on = 0;
    const int rc = ::ioctl(fd, TIOCGEXCL, &on);
    ::close(fd);
    if (rc != 0)
        return std::nullopt;
    return on != 0;
#else
    Q_UNUSED(path);
    return std::nullopt;
#endif
}
}  // namespace

class TestPortNames : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        QVERIFY(QDir(m_dir.path()).mkpath(QStringLiteral("sub")));
        QFile here(m_dir.filePath(QStringLiteral("onlyhere")));
        QVERIFY(here.open(QIODevice::WriteOnly));
        QFile null(m_dir.filePath(QStringLiteral("null")));
        QVERIFY(null.open(QIODevice::WriteOnly));
        m_saved = QDir::currentPath();
        QVERIFY(QDir::setCurrent(m_dir.path()));
    }
    void cleanupTestCase() { QDir::setCurrent(m_saved); }

    void paths_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("path");  // "@" stands for the working folder
        QTest::newRow("bare name in /dev, also here: /dev wins") << "null" << "/dev/null";
        QTest::newRow("bare name only here") << "onlyhere" << "@/onlyhere";
        QTest::newRow("bare name nowhere: /dev, which fails as missing") << "ttyVLMnone" << "/dev/ttyVLMnone";
        QTest::newRow("blanks around a bare name") << "  null " << "/dev/null";
        QTest::newRow("dir/name: relative to the working folder") << "sub/tty0" << "@/sub/tty0";
        QTest::newRow("./name") << "./onlyhere" << "@/./onlyhere";
        QTest::newRow("absolute") << "/dev/ttyUSB7" << "/dev/ttyUSB7";
        QTest::newRow("tcp:// stays") << "tcp://10.0.0.5:4001" << "tcp://10.0.0.5:4001";
    }
    void paths()
    {
        QFETCH(QString, name);
        QFETCH(QString, path);
        path.replace(QLatin1Char('@'), QDir::currentPath());
        QCOMPARE(portPath(name), path);
    }

    // A link, its target, and the target by a relative name are one port: one key.
    void oneKeyForEveryName()
    {
        SimFixture sim({{"kx310", 1, 9600}});
        QVERIFY(sim.ok());
        const QString target = QFileInfo(sim.bus.slavePath()).canonicalFilePath();
        QVERIFY(QFile::link(sim.port(), m_dir.filePath(QStringLiteral("sub/bus"))));
        for (const QString &name : {sim.port(), sim.bus.slavePath(), QStringLiteral("sub/bus")})
            QCOMPARE(canonicalPortName(name), target);
        QFile::remove(m_dir.filePath(QStringLiteral("sub/bus")));
    }

    // One device opened under two names by two programs: the second is told the port is
    // busy (vlmctl exit 3) and sends nothing, whichever name each uses.
    void secondProgramFindsThePortBusy_data()
    {
        QTest::addColumn<bool>("holdByLink");
        QTest::newRow("held by the link, asked for by the device") << true;
        QTest::newRow("held by the device, asked for by another link") << false;
    }
    void secondProgramFindsThePortBusy()
    {
        QFETCH(bool, holdByLink);
        SimFixture sim({{"kx310", 1, 9600}});
        QVERIFY(sim.ok());
        const QString device = sim.bus.slavePath();
        const QString otherLink = m_dir.filePath(QStringLiteral("by-id-link"));
        QFile::remove(otherLink);
        QVERIFY(QFile::link(device, otherLink));

        auto holder = openPort(holdByLink ? sim.port() : device, 9600);
        QVERIFY(holder);
        // In this program too.
        QVERIFY(!openPort(holdByLink ? device : otherLink, 9600));

        const Ctl busy = runCtl({"--port", holdByLink ? device : otherLink, "--addr", "1", "kx310", "read"});
        QCOMPARE(busy.exitCode, 3);
        QCOMPARE(busy.result.value("status").toString(), QStringLiteral("port"));
        QCOMPARE(busy.result.value("message").toString(), QStringLiteral("没有发现此串口或此串口被占用"));
        QCOMPARE(sim.bus.waitForFrames(1, 100), 0);

        // Once it is given back, the other name opens it.
        holder.reset();
        const Ctl free = runCtl({"--port", holdByLink ? device : otherLink, "--addr", "1", "kx310", "read"});
        QCOMPARE(free.exitCode, 0);
        QFile::remove(otherLink);
    }

    // The terminal's exclusive mode is taken while the port is open and given back when it
    // closes: the simulator keeps a descriptor of its own, so the mode would outlive ours.
    void exclusiveModeWhileOpen()
    {
        SimFixture sim({{"kx310", 1, 9600}});
        QVERIFY(sim.ok());
        const QString device = sim.bus.slavePath();
        if (!exclusive(device))
            QSKIP("this system cannot tell a terminal's exclusive mode");
        QCOMPARE(exclusive(device), std::optional<bool>(false));
        {
            auto port = openPort(sim.port(), 9600);
            QVERIFY(port);
            QCOMPARE(exclusive(device), std::optional<bool>(true));
        }
        QCOMPARE(exclusive(device), std::optional<bool>(false));
    }

private:
    QTemporaryDir m_dir;
    QString m_saved;
};

QTEST_MAIN(TestPortNames)
#include "tst_portnames.moc"
