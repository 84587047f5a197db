// Where the file dialogs start: in the documents folder the first time, then in the folder
// last used for that kind of file (traffic log, CSV, PX30 data, VR40 code memory), never in
// the current directory. Each dialog is opened from its window as a person would.
#include "panels/aircon/vr40dlg.h"
#include "panels/battery/px30dlg.h"
#include "panels/tools/trafficmonitor.h"
#include "support/paneldriver.h"
#include "support/promptrecorder.h"
#include "widgets/csvexport.h"
#include "widgets/prompt.h"
#include "widgets/settings.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QSettings>
#include <QStandardPaths>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <functional>

using namespace vlm;

namespace {
const QString kNoPort = QStringLiteral("/dev/vlm-no-such-port");
}

class TestFileDialogs : public QObject
{
    Q_OBJECT

    PromptRecorder prompts;
    QTemporaryDir dir;
    std::unique_ptr<CTrafficMonitorDlg> monitor;
    std::unique_ptr<QTableWidget> table;
    std::unique_ptr<CPx30Dlg> px30;
    std::unique_ptr<CVr40Dlg> vr40;

    // Every dialog by its way in; each returns where it started.
    QString show(const std::function<void()> &open)
    {
        const int before = prompts.fileQuestions;
        open();
        if (prompts.fileQuestions != before + 1)
            return QStringLiteral("<no dialog>");
        return prompts.startFolders.last();
    }
    QString saveLog()
    {
        return show([&] { QTest::mouseClick(monitor->findChild<QPushButton *>("save"), Qt::LeftButton); });
    }
    QString exportCsv() { return show([&] { table->findChild<QAction *>("exportCsv")->trigger(); }); }
    QString openPx30() { return show([&] { PanelDriver(px30.get()).click(CPx30Dlg::Open); }); }
    QString backupVr40() { return show([&] { PanelDriver(vr40.get()).click(CVr40Dlg::Backup); }); }
    QString restoreVr40() { return show([&] { PanelDriver(vr40.get()).click(CVr40Dlg::Restore); }); }

    QString folder(const QString &name)
    {
        const QString path = dir.filePath(name);
        QDir().mkpath(path);
        return path;
    }

private slots:
    void init()
    {
        {
            SettingsGroup s(QStringLiteral("fileDialogs"));
            s->remove(QString());
        }
        prompts.saveAnswer.clear();
        prompts.openAnswer.clear();
        prompts.messages.clear();
        monitor = std::make_unique<CTrafficMonitorDlg>(nullptr);
        monitor->setAttribute(Qt::WA_DeleteOnClose, false);
        table = std::make_unique<QTableWidget>(1, 1);
        table->setItem(0, 0, new QTableWidgetItem(QStringLiteral("1")));
        installCsvExport(table.get());
        px30 = openPanel<CPx30Dlg>(kNoPort);
        vr40 = openPanel<CVr40Dlg>(kNoPort);
    }
    void cleanup()
    {
        vr40.reset();
        px30.reset();
        table.reset();
        monitor.reset();
    }

    void firstDialogsStartInDocuments()
    {
        const QString documents = documentsFolder();
        QVERIFY(QFileInfo(documents).isDir());
        QVERIFY(documents != QDir::currentPath());
        QCOMPARE(saveLog(), documents);
        QCOMPARE(exportCsv(), documents);
        QCOMPARE(openPx30(), documents);
        QCOMPARE(backupVr40(), documents);
        QCOMPARE(restoreVr40(), documents);
        // Cancelled, all of them: nothing remembered.
        QCOMPARE(saveLog(), documents);
    }

    void eachKindRemembersItsFolder()
    {
        const QString documents = documentsFolder();
        const QString logs = folder("logs"), codes = folder("codes");

        prompts.saveAnswer = QDir(logs).filePath("traffic.txt");
        QCOMPARE(saveLog(), documents);
        QVERIFY(QFile::exists(prompts.saveAnswer));
        prompts.saveAnswer.clear();
        QCOMPARE(saveLog(), logs);
        QCOMPARE(exportCsv(), documents);
        QCOMPARE(openPx30(), documents);
        QCOMPARE(backupVr40(), documents);

        // A code-memory file opened (here one that is not there) is the same kind as a backup.
        prompts.openAnswer = QDir(codes).filePath("missing.bin");
        QCOMPARE(restoreVr40(), documents);
        QCOMPARE(prompts.messages.size(), 1);
        prompts.openAnswer.clear();
        QCOMPARE(backupVr40(), codes);
        QCOMPARE(restoreVr40(), codes);
        QCOMPARE(saveLog(), logs);
        QCOMPARE(openPx30(), documents);

        // Kept with the other remembered settings, for the next start.
        QSettings saved(settingsFile(), QSettings::IniFormat);
        QCOMPARE(saved.value("fileDialogs/trafficLog").toString(), logs);
        QCOMPARE(saved.value("fileDialogs/vr40Codes").toString(), codes);
        QVERIFY(!saved.contains("fileDialogs/csv"));

        // A folder removed since: the documents folder again.
        QVERIFY(QDir(logs).removeRecursively());
        QCOMPARE(saveLog(), documents);
    }

    // The real documents folder of a user: made when it is missing; the home folder when it
    // cannot be made. Under a home of the test's own.
    void documentsOfTheUser()
    {
#ifdef Q_OS_WIN
        QSKIP("on Windows the documents folder is the user's known folder, not one under HOME");
#endif
        const QString override = documentsFolder();
        const QByteArray home = qgetenv("HOME"), config = qgetenv("XDG_CONFIG_HOME");
        QTemporaryDir fakeHome;
        qputenv("HOME", fakeHome.path().toLocal8Bit());
        qunsetenv("XDG_CONFIG_HOME");  // no user-dirs.dirs: Documents under the home
        setDocumentsFolder(QString());

        const QString expected = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
        const bool underHome = expected.startsWith(fakeHome.path());
        QString made, fallback;
        bool madeIsFolder = false;
        if (underHome) {
            made = documentsFolder();
            madeIsFolder = QFileInfo(made).isDir();
            QFile::remove(expected);
            QDir(expected).removeRecursively();
            QFile blocker(expected);  // a file where the folder should be
            blocker.open(QIODevice::WriteOnly);
            blocker.close();
            fallback = documentsFolder();
        }

        qputenv("HOME", home);
        if (!config.isNull())
            qputenv("XDG_CONFIG_HOME", config);
        setDocumentsFolder(override);
        QVERIFY2(underHome, qPrintable(expected));
        QCOMPARE(made, fakeHome.filePath("Documents"));
        QVERIFY(madeIsFolder);
        QCOMPARE(fallback, fakeHome.path());
    }
};

QTEST_MAIN(TestFileDialogs)
#include "tst_filedialogs.moc"
