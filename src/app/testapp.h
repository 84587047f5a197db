#pragma once
#include <memory>

class CBusyDlg;
class CMainDlg;

// The program's start: names, font, icon, then the main window until it closes.
// Needs the QApplication to exist:  QApplication a(argc, argv); CTestApp app; return app.run();
class CTestApp
{
public:
    CTestApp();
    ~CTestApp();
    CTestApp(const CTestApp &) = delete;
    CTestApp &operator=(const CTestApp &) = delete;

    // The main window, made on first call (so start-up code can reach it before run()).
    CMainDlg *mainDlg();

    // Shows the main window and runs the event loop; returns when the main window closes,
    // after it and every panel it owns are gone.
    int run();

    // The one progress popup of a template (207..210) for the whole program; see
    // CBusyDlg::shared(). nullptr for another id.
    static CBusyDlg *busyDlg(int templateId);

    // Chinese must render as glyphs: the CJK font becomes the application font when present.
    static void applyFont();

private:
    std::unique_ptr<CMainDlg> m_main;
};
