// The command line: the panels' device operations for scripts and batch commissioning.
#include "cli/ctl.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <cstring>
#include <memory>

#ifdef Q_OS_WIN
#include <windows.h>
#endif

int main(int argc, char *argv[])
{
#ifdef Q_OS_WIN
    // Our texts are UTF-8; a Chinese console would read them in its own code page.
    SetConsoleOutputCP(CP_UTF8);
#endif
    // Drawing a chart needs fonts, and so the GUI side of Qt, without a display (Windows
    // always has its desktop).
    bool drawing = false;
    for (int i = 1; i < argc; ++i)
        drawing = drawing || std::strcmp(argv[i], "chart") == 0;
#ifndef Q_OS_WIN
    if (drawing && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
#endif
    std::unique_ptr<QCoreApplication> app(drawing ? new QGuiApplication(argc, argv) : new QCoreApplication(argc, argv));
    return vlm::ctl::run(QCoreApplication::arguments());
}
