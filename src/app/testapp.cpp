#include "app/testapp.h"

#include "app/maindlg.h"
#include "widgets/busydlg.h"
#include "widgets/resources.h"

#include <QApplication>
#include <QFont>
#include <QFontDatabase>
#include <QIcon>

void CTestApp::applyFont()
{
    // The CJK font draws "℃" as a blank: Latin text and symbols come from DejaVu Sans,
    // which lacks Chinese, so Chinese falls through to the CJK font.
    const QString cjk = QStringLiteral("WenQuanYi Micro Hei");
    const QString latin = QStringLiteral("DejaVu Sans");
    const QStringList known = QFontDatabase::families();
    if (!known.contains(cjk))
        return;
    QFont font(cjk, 9);
    if (known.contains(latin))
        font.setFamilies({latin, cjk});
    QApplication::setFont(font);
}

CTestApp::CTestApp()
{
    Q_ASSERT_X(qApp, "CTestApp", "construct the QApplication first");
    QCoreApplication::setOrganizationName(QStringLiteral("VLM"));
    QCoreApplication::setApplicationName(QStringLiteral("vlmtool"));
    QCoreApplication::setApplicationVersion(QStringLiteral("2.1.2"));
    vlm::initResources();
    applyFont();
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/res/app.png")));
}

CTestApp::~CTestApp() = default;

CMainDlg *CTestApp::mainDlg()
{
    if (!m_main)
        m_main = std::make_unique<CMainDlg>();
    return m_main.get();
}

int CTestApp::run()
{
    CMainDlg *main = mainDlg();
    // Panels are windows of their own: closing the main window ends the program even while
    // some of them are open. exit(), not quit(): a visible window cannot veto it, and the
    // panels are shut down by their destructors when the main window goes.
    QObject::connect(main, &CMainDlg::closed, qApp, [] { QCoreApplication::exit(0); }, Qt::QueuedConnection);
    main->show();
    const int rc = QApplication::exec();
    m_main.reset();  // takes the panels with it
    return rc;
}

CBusyDlg *CTestApp::busyDlg(int templateId) { return CBusyDlg::shared(templateId); }
