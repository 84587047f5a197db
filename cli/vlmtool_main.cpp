// The window program. `--demo` starts it on an embedded simulated bus with one device of
// each model that has a panel, offered first in every port list.
#include "app/language.h"
#include "app/testapp.h"
#include "version.h"
#include "link/line.h"
#include "link/portlist.h"
#include "sim/demobus.h"

#include "panels/panelsettings.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <cstdio>
#include <cstring>
#include <memory>

#ifdef Q_OS_WIN
#include <windows.h>
#endif

namespace {

const char kHelp[] =
    "usage: vlmtool [--demo] [--lang en|zh]\n"
    "\n"
    "The VLM test utility: find, read, configure and calibrate field devices on an RS-485 or\n"
    "RS-232 line. Open a device model's panel from the main window's menu.\n"
    "\n"
    "  --demo     run on an embedded simulated bus with one device of each model; every\n"
    "             panel's port list offers it first\n"
    "  --lang L   the interface's language, en (English) or zh (Chinese); without it, the\n"
    "             choice of the menu's 语言 / Language entry, else the system locale\n"
    "             (English when its language is en, Chinese otherwise)\n"
    "  --help     this text\n"
    "  --version  the program's version\n"
    "\n"
    "Serial ports need the user in the dialout group. vlmctl runs the same device\n"
    "operations from a shell; vlmsim simulates the devices on a pseudo-terminal.\n";

}  // namespace

int main(int argc, char *argv[])
{
#ifdef Q_OS_WIN
    // A window program has no console of its own: its answers to --help and --version and
    // its messages go to the console it was started from, if any.
    if (AttachConsole(ATTACH_PARENT_PROCESS)) {
        std::freopen("CONOUT$", "w", stdout);
        std::freopen("CONOUT$", "w", stderr);
    }
#endif
    // Answered before any window system is touched, so they work over ssh too.
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--version") || !std::strcmp(argv[i], "-v")) {
            std::fputs("vlmtool " VLM_VERSION "\n", stdout);
            return 0;
        }
        if (!std::strcmp(argv[i], "--help") || !std::strcmp(argv[i], "-h")) {
            std::fputs(kHelp, stdout);
            return 0;
        }
    }

    QApplication a(argc, argv);
#ifdef Q_OS_WIN
    // The remembered settings go with the user's roaming profile, as an INI file.
    if (const QString roaming = qEnvironmentVariable("APPDATA"); !roaming.isEmpty())
        vlm::setSettingsFile(QDir(roaming).filePath(QStringLiteral("vlmtest/vlmtest.ini")));
#endif
    QApplication::setApplicationVersion(QStringLiteral(VLM_VERSION));
    QCommandLineParser parser;
    QCommandLineOption demo(QStringLiteral("demo"), QStringLiteral("Run on an embedded simulated bus."));
    parser.addOption(demo);
    QCommandLineOption lang(QStringLiteral("lang"), QStringLiteral("The interface's language."),
                            QStringLiteral("en|zh"));
    parser.addOption(lang);
    parser.process(a);

    QString langError;
    const auto chosen = vlm::languageArgument(QCoreApplication::arguments(), &langError);
    if (!langError.isEmpty()) {
        std::fprintf(stderr, "vlmtool: %s\n", qPrintable(langError));
        return 2;
    }
    // Before any window: a window keeps the texts it was built with.
    const vlm::Language language = vlm::windowLanguage(chosen);
    if (!vlm::applyLanguage(language))
        std::fprintf(stderr, "vlmtool: the English translation could not be loaded\n");
    else if (language == vlm::Language::Chinese && vlm::qtTranslationFile().isEmpty())
        std::fprintf(stderr, "vlmtool: Qt's Chinese translations not found (qt6-translations-l10n); "
                             "its file and print dialogs will speak English\n");

    std::unique_ptr<vlm::sim::SimBus> bus;
    if (parser.isSet(demo)) {
#ifdef Q_OS_WIN
        // No pseudo-terminals: the bus is a serial device server on the loopback address.
        bus = vlm::sim::startDemoBusTcp();
#else
        bus = vlm::sim::startDemoBus();
#endif
        if (!bus) {
            std::fprintf(stderr, "vlmtool: the simulated bus could not be started\n");
            return 1;
        }
        vlm::setSimulatedBusPath(bus->portPath());
        std::fprintf(stderr, "vlmtool: demo mode, simulated bus on %s\n", qPrintable(bus->portPath()));
    }
    int rc;
    {
        CTestApp app;
        rc = app.run();
    }
    vlm::Line::shutDownAll(4000);
    return rc;
}
