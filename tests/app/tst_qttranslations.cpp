// The Chinese interface speaks Chinese in Qt's own dialogs too (file, print, standard
// buttons): Qt's translations are installed beside the program's, found where Qt keeps them
// or in the "translations" folder beside the program (a Windows install); English removes them.
#include "i18n/language.h"
#include "widgets/prompt.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLibraryInfo>
#include <QLocale>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

using namespace vlm;

class TestQtTranslations : public QObject
{
    Q_OBJECT

private slots:
    // Runs first: the program's start in Chinese.
    void chineseInstallsQtTexts()
    {
        QVERIFY(applyLanguage(Language::Chinese));
        QCOMPARE(activeLanguage(), Language::Chinese);
        QCOMPARE(qtTranslationFile(),
                 QDir(QLibraryInfo::path(QLibraryInfo::TranslationsPath)).filePath("qtbase_zh_CN.qm"));
        QCOMPARE(QCoreApplication::translate("QFileDialog", "Save As"), QString("另存为"));
        QCOMPARE(QLocale().language(), QLocale::Chinese);  // the dialogs' dates and file types

        QMessageBox box;
        box.setStandardButtons(QMessageBox::Save | QMessageBox::Cancel);
        QCOMPARE(box.button(QMessageBox::Cancel)->text(), QString("取消"));
        QCOMPARE(box.button(QMessageBox::Save)->text(), QString("保存"));

        // Qt's own save dialog, as the traffic monitor asks for its file.
        QFileDialog dialog(nullptr, QString(), documentsFolder(), QString("文本文件 (*.txt)"));
        dialog.setOption(QFileDialog::DontUseNativeDialog);
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        QCOMPARE(dialog.findChild<QLabel *>("fileNameLabel")->text(), QString("文件名称(&N)："));
        QCOMPARE(dialog.findChild<QLabel *>("fileTypeLabel")->text(), QString("文件类型："));
        auto *buttons = dialog.findChild<QDialogButtonBox *>("buttonBox");
        QCOMPARE(buttons->button(QDialogButtonBox::Cancel)->text(), QString("取消"));
    }

    void foundBesideTheProgramToo()
    {
        QCOMPARE(qtTranslationFolders(),
                 QStringList({QLibraryInfo::path(QLibraryInfo::TranslationsPath),
                              QDir(QCoreApplication::applicationDirPath()).filePath("translations")}));
        // The one catalogue a Windows deployment writes, "qt_zh_CN.qm", when Qt's folder has none.
        QTemporaryDir empty, deployed;
        const QString qt = QDir(deployed.path()).filePath("qt_zh_CN.qm");
        QVERIFY(QFile::copy(qtTranslationFile(), qt));
        QCOMPARE(findQtChinese({empty.path(), deployed.path()}), qt);
        QCOMPARE(findQtChinese({empty.path()}), QString());
    }

    void englishLeavesQtInEnglish()
    {
        QVERIFY(applyLanguage(Language::English));
        QCOMPARE(activeLanguage(), Language::English);
        QCOMPARE(qtTranslationFile(), QString());
        QCOMPARE(QCoreApplication::translate("QFileDialog", "Save As"), QString("Save As"));
        QCOMPARE(QLocale(), QLocale::system());
        QMessageBox box;
        box.setStandardButtons(QMessageBox::Cancel);
        QCOMPARE(box.button(QMessageBox::Cancel)->text(), QString("Cancel"));
    }
};

QTEST_MAIN(TestQtTranslations)
#include "tst_qttranslations.moc"
