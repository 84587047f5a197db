// Saves and opens only regular files: a device node, a FIFO or a folder is neither
// replaced by a save nor opened as a .bin or code-memory file (where a FIFO would block).
#include "devices/px30file.h"
#include "devices/safefile.h"
#include "devices/vr40.h"
#include "widgets/csvexport.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

using namespace vlm;

namespace {
enum Kind { Regular, Fifo, Device, Folder, Missing };

// What is at `path` (a link not followed).
Kind kindAt(const QString &path)
{
    struct stat st;
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return Missing;
    if (S_ISFIFO(st.st_mode))
        return Fifo;
    if (S_ISCHR(st.st_mode))
        return Device;
    return S_ISDIR(st.st_mode) ? Folder : Regular;
}
}  // namespace

class TestSafeFile : public QObject
{
    Q_OBJECT
    QTemporaryDir m_dir;
    QString m_fifo, m_node, m_file, m_folder;
    bool m_haveNode = false;

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        m_fifo = m_dir.filePath("fifo");
        QVERIFY(::mkfifo(QFile::encodeName(m_fifo).constData(), 0600) == 0);
        // A node of our own (as /dev/null) rather than /dev/null itself: a save that went
        // wrong must not replace the system's.
        m_node = m_dir.filePath("null");
        m_haveNode = ::mknod(QFile::encodeName(m_node).constData(), S_IFCHR | 0666, makedev(1, 3)) == 0;
        m_file = m_dir.filePath("file.bin");
        QFile f(m_file);
        QVERIFY(f.open(QIODevice::WriteOnly) && f.write("old") == 3);
        f.close();
        m_folder = m_dir.filePath("folder");
        QVERIFY(QDir().mkdir(m_folder));
        QVERIFY(QFile::link(m_file, m_dir.filePath("link-to-file")));
        QVERIFY(QFile::link(m_fifo, m_dir.filePath("link-to-fifo")));
        QVERIFY(QFile::link(m_dir.filePath("nothing"), m_dir.filePath("dangling")));
    }

    void mayWriteAndRead_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("write");
        QTest::addColumn<bool>("read");
        QTest::newRow("regular file") << "file.bin" << true << true;
        QTest::newRow("new name") << "new.csv" << true << false;
        QTest::newRow("link to a regular file") << "link-to-file" << true << true;
        QTest::newRow("dangling link: a new name") << "dangling" << true << false;
        QTest::newRow("FIFO") << "fifo" << false << false;
        QTest::newRow("link to a FIFO") << "link-to-fifo" << false << false;
        QTest::newRow("folder") << "folder" << false << false;
    }
    void mayWriteAndRead()
    {
        QFETCH(QString, name);
        QFETCH(bool, write);
        QFETCH(bool, read);
        QCOMPARE(mayWriteFile(m_dir.filePath(name)), write);
        QCOMPARE(mayReadFile(m_dir.filePath(name)), read);
    }
    void deviceNodes()
    {
        QVERIFY(!mayWriteFile(QStringLiteral("/dev/null")));
        QVERIFY(!mayReadFile(QStringLiteral("/dev/zero")));
        QVERIFY(!mayWriteFile(QString()));
    }

    // Every save path on a FIFO and a device node: refused with its text, left untouched.
    void savesLeaveNonFilesAlone()
    {
        QStringList targets{m_fifo};
        if (m_haveNode)
            targets << m_node;
        for (const QString &t : targets) {
            const Kind before = kindAt(t);
            QString why;
            QVERIFY(!saveFileBytes(t, "x", &why));
            QCOMPARE(why, QStringLiteral("不是普通文件"));
            QVERIFY(!writeCsv(t, {{"a", "b"}}, &why));
            QCOMPARE(why, QStringLiteral("不是普通文件"));
            QCOMPARE(px30::writeBinFile(t, QByteArray(10, '\0')), QStringLiteral("保存文件失败!"));
            QCOMPARE(kindAt(t), before);
        }
        if (!m_haveNode)
            QSKIP("no device node can be made here: the FIFO alone was tried");
    }

    // A regular file is still replaced in one piece.
    void savesWriteRegularFiles()
    {
        QVERIFY(saveFileBytes(m_dir.filePath("link-to-file"), "new"));
        QFile f(m_file);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), QByteArray("new"));
    }

    // Opening a FIFO as a .bin or code-memory file comes back at once.
    void opensRefuseFifosAtOnce()
    {
        QElapsedTimer t;
        t.start();
        const px30::FileRead bin = px30::readBinFile(m_fifo);
        QVERIFY(!bin.ok());
        QCOMPARE(bin.error, QStringLiteral("无法打开文件!"));
        QVERIFY(!vr40::readCodeFile(m_fifo));
        QVERIFY(!vr40::readCodeFile(m_folder));
        if (m_haveNode)
            QVERIFY(!vr40::readCodeFile(m_node));
        QVERIFY2(t.elapsed() < 1000, "no wait for a writer");
        QCOMPARE(kindAt(m_fifo), Fifo);
    }
};

QTEST_GUILESS_MAIN(TestSafeFile)
#include "tst_safefile.moc"
