// Takes the README's screenshots: the main window and panels at work on the demo bus.
// Run under a wide display: xvfb-run -a -s "-screen 0 1920x1080x24" vlmshots OUTPUT_DIR
// `vlmshots --lang en OUTPUT_DIR` takes the English ones: the main window and three rich
// panels, as en-*.png.
#include "widgets/busydlg.h"
#include "app/language.h"
#include "app/maindlg.h"
#include "app/testapp.h"
#include "link/line.h"
#include "link/portlist.h"
#include "devices/px30chart.h"
#include "panels/battery/curvechart.h"
#include "panels/panelsettings.h"
#include "panels/tools/busscandlg.h"
#include "sim/demobus.h"
#include "widgets/prompt.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QImage>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>

namespace {

void pause(int ms)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
}

template <class W>
W *control(QDialog *panel, int id)
{
    return panel->findChild<W *>(QString::number(id));
}

QDialog *openPanel(CMainDlg &main, int command)
{
    QDialog *opened = nullptr;
    auto c = QObject::connect(&main, &CMainDlg::panelOpened, [&](QDialog *p) { opened = p; });
    main.commandAction(command)->trigger();
    QObject::disconnect(c);
    pause(300);
    return opened;
}

// In English only these are taken, named en-NAME.
const QStringList kEnglishShots{QStringLiteral("main.png"), QStringLiteral("kx360.png"), QStringLiteral("em45.png"),
                                QStringLiteral("vr40.png")};
bool g_english = false;

bool saveShot(const QPixmap &shot, const QString &dir, const QString &name)
{
    if (g_english && !kEnglishShots.contains(name))
        return true;
    const QString path = QDir(dir).filePath(g_english ? QStringLiteral("en-") + name : name);
    const bool ok = shot.save(path);
    std::fprintf(stderr, "%s %s\n", ok ? "wrote" : "FAILED", qPrintable(path));
    return ok;
}

bool save(QWidget *w, const QString &dir, const QString &name) { return saveShot(w->grab(), dir, name); }

// Several windows together, as the screen shows them.
bool saveArea(const QWidget *on, const QRect &area, const QString &dir, const QString &name)
{
    return saveShot(on->screen()->grabWindow(0, area.x(), area.y(), area.width(), area.height()), dir, name);
}

// Messages would stop the run in a modal box: they are printed instead.
class PrintedPrompts : public vlm::Prompt
{
public:
    void message(QWidget *, const QString &text) override { std::fprintf(stderr, "message: %s\n", qPrintable(text)); }
    bool confirm(QWidget *, const QString &) override { return false; }
    std::optional<QString> password(QWidget *) override { return std::nullopt; }
    // A file asked for is one in a folder that goes with the run.
    QString askSaveFileName(QWidget *, const QString &, const QString &, const QString &, const QString &) override
    {
        return m_files.filePath(QStringLiteral("saved.bin"));
    }

private:
    QTemporaryDir m_files;
};

// Qt's own save dialog, in the interface's language, as a first save opens it: in the
// documents folder (here one of the run's own, with a few files in it).
bool saveFileDialog(QPushButton *button, const QString &out)
{
    if (!button)
        return false;
    QTemporaryDir home;
    const QString documents = QDir(home.path()).filePath(QStringLiteral("Documents"));
    QDir().mkpath(documents);
    QDir(documents).mkdir(QStringLiteral("现场记录"));
    for (const QString &name : {QStringLiteral("2026-3-14_8-0-0.bin"), QStringLiteral("1号楼通讯记录.txt"),
                                QStringLiteral("2号楼通讯记录.txt"), QStringLiteral("KX315.csv")}) {
        QFile f(QDir(documents).filePath(name));
        f.open(QIODevice::WriteOnly);
        f.write(QByteArray(2048, '0'));
    }
    vlm::setDocumentsFolder(documents);
    vlm::Prompt &recorded = vlm::Prompt::instance();
    vlm::Prompt::install(nullptr);  // the real dialogs
    bool ok = false;
    QTimer::singleShot(300, [&] {
        auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        dialog->resize(760, 460);
        pause(1200);  // the folder's files listed
        ok = save(dialog, out, QStringLiteral("filedialog.png"));
        dialog->reject();
    });
    button->click();
    vlm::Prompt::install(&recorded);
    vlm::setDocumentsFolder(QString());
    return ok;
}

}  // namespace

int main(int argc, char *argv[])
{
    QApplication a(argc, argv);
    // The panels remember their fields on closing: not in the user's own settings.
    QTemporaryDir settings;
    vlm::setSettingsFile(settings.filePath(QStringLiteral("vlmshots.ini")));
    QStringList args = QCoreApplication::arguments().mid(1);
    QString langError;
    const auto language = vlm::languageArgument(QCoreApplication::arguments(), &langError);
    if (!langError.isEmpty()) {
        std::fprintf(stderr, "vlmshots: %s\n", qPrintable(langError));
        return 2;
    }
    for (int i = args.size() - 1; i >= 0; --i)
        if (args[i] == QLatin1String("--lang"))
            args.remove(i, qMin(2, int(args.size() - i)));
        else if (args[i].startsWith(QLatin1String("--lang=")))
            args.remove(i);
    g_english = language == vlm::Language::English;
    if (!vlm::applyLanguage(language.value_or(vlm::Language::Chinese)))
        return 1;
    const QString out = args.isEmpty() ? QStringLiteral("docs") : args.first();
    QDir().mkpath(out);
#ifdef Q_OS_WIN
    auto bus = vlm::sim::startDemoBusTcp();  // no pseudo-terminals there
#else
    auto bus = vlm::sim::startDemoBus();
#endif
    if (!bus)
        return 1;
    vlm::setSimulatedBusPath(bus->portPath());
    bool ok = true;
    PrintedPrompts prompts;
    vlm::Prompt::install(&prompts);
    {
        CTestApp app;
        CMainDlg &main = *app.mainDlg();
        main.show();
        pause(500);
        ok &= save(&main, out, QStringLiteral("main.png"));

        // The temperature panels poll with their defaults on the demo bus.
        struct Poll
        {
            int command;
            int button;
            const char *file;
            const char *address;
        };
        for (const Poll &p : {Poll{32771, 1011, "kx310.png", "0"}, Poll{32772, 1018, "kx310v63.png", "0"},
                              Poll{32776, 1112, "mz21.png", "7"}, Poll{32777, 1135, "mz44.png", "12"}}) {
            QDialog *panel = openPanel(main, p.command);
            if (!panel) {
                ok = false;
                continue;
            }
            control<QLineEdit>(panel, 1003)->setText(QString::fromLatin1(p.address));
            if (p.command == 32776)
                control<QComboBox>(panel, 1001)->setCurrentText(QStringLiteral("4800"));
            if (p.command == 32777)
                control<QComboBox>(panel, 1001)->setCurrentText(QStringLiteral("19200"));
            control<QPushButton>(panel, p.button)->click();
            pause(2500);
            ok &= save(panel, out, QString::fromLatin1(p.file));
            control<QPushButton>(panel, p.button)->click();
            panel->close();
        }

        // The NV27 reads its probes continuously; its PT100 dialog over it shows input 1.
        if (QDialog *nv27 = openPanel(main, 32775)) {
            control<QLineEdit>(nv27, 1006)->setText(QStringLiteral("300"));
            control<QPushButton>(nv27, 1072)->click();
            pause(500);
            control<QPushButton>(nv27, 1097)->click();
            pause(2500);
            ok &= save(nv27, out, QStringLiteral("nv27.png"));
            control<QPushButton>(nv27, 1097)->click();
            pause(300);
            control<QPushButton>(nv27, 1073)->click();
            pause(300);
            QDialog *pt100 = nullptr;
            for (QDialog *d : nv27->findChildren<QDialog *>())
                if (d->isVisible())
                    pt100 = d;
            if (pt100) {
                control<QPushButton>(pt100, 1085)->click();
                pause(800);
                control<QPushButton>(pt100, 1094)->click();
                pause(800);
                ok &= save(pt100, out, QStringLiteral("pt100.png"));
                pt100->close();
            } else {
                ok = false;
            }
            nv27->close();
        } else {
            ok = false;
        }

        // A trend: the V63.1 polled five times a second, its three readings plotted.
        if (QDialog *kx = openPanel(main, 32772)) {
            control<QLineEdit>(kx, 1003)->setText(QStringLiteral("0"));
            control<QLineEdit>(kx, 1006)->setText(QStringLiteral("200"));
            control<QPushButton>(kx, 1018)->click();
            kx->findChild<QPushButton *>(QStringLiteral("trend"))->click();
            pause(12000);
            if (QDialog *trend = kx->findChild<QDialog *>(QStringLiteral("trendDlg"))) {
                trend->resize(760, 420);
                pause(300);
                ok &= save(trend, out, QStringLiteral("trend.png"));
            } else {
                ok = false;
            }
            control<QPushButton>(kx, 1018)->click();
            kx->close();
        } else {
            ok = false;
        }

        // The KX360 where the demo keeps it: its limits and offsets read, then polling.
        if (QDialog *kx360 = openPanel(main, 32773)) {
            control<QLineEdit>(kx360, 1003)->setText(QStringLiteral("3"));
            control<QComboBox>(kx360, 1001)->setCurrentText(QStringLiteral("2400"));
            for (int button : {1041, 1031, 1034}) {
                control<QPushButton>(kx360, button)->click();
                pause(400);
            }
            control<QPushButton>(kx360, 1048)->click();
            pause(2500);
            ok &= save(kx360, out, QStringLiteral("kx360.png"));
            control<QPushButton>(kx360, 1048)->click();
            kx360->close();
        } else {
            ok = false;
        }

        // The KX315: one read, its clock, and its measurement log coming down.
        if (QDialog *kx315 = openPanel(main, 32794)) {
            for (int button : {1414, 1422}) {
                control<QPushButton>(kx315, button)->click();
                pause(400);
            }
            control<QPushButton>(kx315, 1423)->click();
            pause(4000);
            ok &= save(kx315, out, QStringLiteral("kx315.png"));
            control<QPushButton>(kx315, 1423)->click();
            kx315->close();
        } else {
            ok = false;
        }

        // The VR90: its log coming down, a row a second, with the progress beside it.
        if (QDialog *vr90 = openPanel(main, 32778)) {
            control<QLineEdit>(vr90, 1054)->setText(QStringLiteral("6"));
            control<QPushButton>(vr90, 1339)->click();
            pause(4500);
            ok &= save(vr90, out, QStringLiteral("vr90.png"));
            control<QPushButton>(vr90, 1339)->click();
            vr90->close();
        } else {
            ok = false;
        }

        // The EM20 where the demo keeps it: its counters and version read, then polling.
        if (QDialog *em20 = openPanel(main, 32783)) {
            control<QLineEdit>(em20, 1003)->setText(QStringLiteral("9"));
            control<QComboBox>(em20, 1001)->setCurrentText(QStringLiteral("4800"));
            for (int button : {1037, 1039}) {
                control<QPushButton>(em20, button)->click();
                pause(400);
            }
            control<QPushButton>(em20, 1040)->click();
            pause(2500);
            ok &= save(em20, out, QStringLiteral("em20.png"));
            control<QPushButton>(em20, 1040)->click();
            em20->close();
        } else {
            ok = false;
        }

        // The PX12 at the head of the demo string: its values read; then the multi-unit
        // acquisition over the string from 60, the empty place 63 among them.
        if (QDialog *px12 = openPanel(main, 32782)) {
            control<QLineEdit>(px12, 1003)->setText(QStringLiteral("60"));
            for (int button : {1221, 1211, 1214, 1217}) {
                control<QPushButton>(px12, button)->click();
                pause(400);
            }
            ok &= save(px12, out, QStringLiteral("px12.png"));
            control<QPushButton>(px12, 1222)->click();
            pause(300);
            QDialog *multi = nullptr;
            for (QDialog *d : px12->findChildren<QDialog *>())
                if (d->isVisible())
                    multi = d;
            if (multi) {
                control<QLineEdit>(multi, 1230)->setText(QStringLiteral("60"));
                control<QLineEdit>(multi, 1231)->setText(QStringLiteral("6"));
                control<QPushButton>(multi, 1232)->click();
                pause(4500);
                ok &= save(multi, out, QStringLiteral("multiunit.png"));
                control<QPushButton>(multi, 1232)->click();
                multi->close();
            } else {
                ok = false;
            }
            px12->close();
        } else {
            ok = false;
        }

        // The PX30 where the demo keeps it: live values, then a recorded group read whole,
        // one of its points shown, and the curve window on it.
        if (QDialog *px30 = openPanel(main, 32795)) {
            control<QLineEdit>(px30, 1003)->setText(QStringLiteral("70"));
            control<QPushButton>(px30, 1511)->click();
            pause(600);
            control<QLineEdit>(px30, 1513)->setText(QStringLiteral("1"));
            control<QPushButton>(px30, 1514)->click();
            const QString readCaption = QCoreApplication::translate("vlm::CPx30Dlg", "读取");
            for (int i = 0; i < 200 && control<QPushButton>(px30, 1514)->text() != readCaption; ++i)
                pause(100);
            control<QLineEdit>(px30, 1517)->setText(QStringLiteral("30"));
            control<QPushButton>(px30, 1518)->click();
            pause(300);
            ok &= save(px30, out, QStringLiteral("px30.png"));
            control<QPushButton>(px30, 1521)->click();
            pause(500);
            if (auto *curves = px30->findChild<QDialog *>()) {
                ok &= save(curves, out, QStringLiteral("curve.png"));
                // The same drawing exported as a PNG, and as the printer gets it: an A4
                // page (here at 150 dpi, the print button's routine).
                if (auto *chart = curves->findChild<vlm::CCurveChart *>(QStringLiteral("chart"))) {
                    if (!g_english) {
                        ok &= vlm::px30::renderPng(chart->drawing(), QDir(out).filePath(QStringLiteral("curve-export.png")),
                                              false)
                                  .isEmpty();
                        QImage page(1754, 1240, QImage::Format_RGB32);
                        page.setDotsPerMeterX(5906);
                        page.setDotsPerMeterY(5906);
                        page.fill(Qt::white);
                        vlm::px30::paintPage(chart->drawing(), page);
                        ok &= saveShot(QPixmap::fromImage(page), out, QStringLiteral("curve-print.png"));
                    }
                } else {
                    ok = false;
                }
                curves->accept();
            } else {
                ok = false;
            }
            px30->close();
        } else {
            ok = false;
        }

        // The FD300 where the demo keeps it, monitoring: channel A leaking, B broken, its
        // settings, clock and alarm log read first.
        if (QDialog *fd300 = openPanel(main, 32788)) {
            auto *device = bus->device<vlm::sim::Fd300Device>(QStringLiteral("fd300"), 33);
            if (device)
                device->setStates(1, 2, 1234, 0);
            control<QLineEdit>(fd300, 1003)->setText(QStringLiteral("33"));
            control<QComboBox>(fd300, 1001)->setCurrentText(QStringLiteral("19200"));
            for (int button : {1319, 1322, 1330, 1337, 1339}) {
                control<QPushButton>(fd300, button)->click();
                pause(500);
            }
            control<QLineEdit>(fd300, 1006)->setText(QStringLiteral("300"));
            control<QPushButton>(fd300, 1335)->click();
            pause(2000);
            ok &= save(fd300, out, QStringLiteral("fd300.png"));
            control<QPushButton>(fd300, 1335)->click();
            fd300->close();
            if (device)
                device->setScript(vlm::sim::Fd300Device::defaultScript(), vlm::sim::Fd300Device::kDefaultCycleS);
        } else {
            ok = false;
        }

        // The other meters where the demo keeps them: settings read, then polling.
        struct Meter
        {
            int command;
            const char *address;
            const char *baud;
            QList<int> reads;
            int poll;
            const char *file;
        };
        for (const Meter &m : {Meter{32784, "21", "2400", {1041, 1043}, 1044, "em45.png"},
                               Meter{32790, "23", "4800", {1291}, 1311, "em60.png"},
                               Meter{32791, "24", "2400", {1168}, 1011, "em72.png"}}) {
            QDialog *panel = openPanel(main, m.command);
            if (!panel) {
                ok = false;
                continue;
            }
            control<QLineEdit>(panel, 1003)->setText(QString::fromLatin1(m.address));
            control<QComboBox>(panel, 1001)->setCurrentText(QString::fromLatin1(m.baud));
            for (int button : m.reads) {
                control<QPushButton>(panel, button)->click();
                pause(400);
            }
            control<QPushButton>(panel, m.poll)->click();
            pause(2500);
            ok &= save(panel, out, QString::fromLatin1(m.file));
            control<QPushButton>(panel, m.poll)->click();
            panel->close();
        }

        // The VR40 searching, the rate and address of the last probe in its status line.
        if (QDialog *vr40 = openPanel(main, 32796)) {
            control<QPushButton>(vr40, 1004)->click();
            pause(2500);
            ok &= save(vr40, out, QStringLiteral("vr40-search.png"));
            control<QPushButton>(vr40, 1004)->click();
            pause(800);
            vr40->close();
        } else {
            ok = false;
        }

        // The VR40 where the demo keeps it: model and version, auto-start, polling; then its
        // code memory coming down with the progress popup over the panel.
        if (QDialog *vr40 = openPanel(main, 32796)) {
            control<QLineEdit>(vr40, 1003)->setText(QStringLiteral("42"));
            control<QPushButton>(vr40, 1237)->click();
            pause(2000);
            control<QRadioButton>(vr40, 1475)->click();
            control<QPushButton>(vr40, 1243)->click();
            pause(300);
            control<QPushButton>(vr40, 1239)->click();
            pause(1500);
            ok &= save(vr40, out, QStringLiteral("vr40.png"));
            control<QPushButton>(vr40, 1239)->click();
            pause(300);
            control<QPushButton>(vr40, 1404)->click();
            pause(6000);
            auto *popup = vr40->findChild<CBusyDlg *>(QStringLiteral("207"));
            const QRect all = popup ? vr40->frameGeometry().united(popup->frameGeometry()) : vr40->frameGeometry();
            ok &= saveArea(&main, all, out, QStringLiteral("vr40-transfer.png"));
            if (popup)
                popup->stopButton()->click();
            vr40->close();
        } else {
            ok = false;
        }

        // The VR40NX and VR40N where the demo keeps them: state, version (and relays) read,
        // then polling.
        const struct
        {
            int command;
            const char *address;
            const char *baud;
            QList<int> buttons;
            int poll;
            const char *file;
        } family[] = {{32781, "44", "1200", {1251, 1237, 1394}, 1254, "vr40nx.png"},
                      {32780, "46", "9600", {1367, 1237}, 1239, "vr40n.png"}};
        for (const auto &f : family) {
            QDialog *panel = openPanel(main, f.command);
            if (!panel) {
                ok = false;
                continue;
            }
            control<QLineEdit>(panel, 1003)->setText(QString::fromLatin1(f.address));
            control<QComboBox>(panel, 1001)->setCurrentText(QString::fromLatin1(f.baud));
            for (int button : f.buttons) {
                control<QPushButton>(panel, button)->click();
                pause(700);
            }
            control<QPushButton>(panel, f.poll)->click();
            pause(2000);
            ok &= save(panel, out, QString::fromLatin1(f.file));
            control<QPushButton>(panel, f.poll)->click();
            panel->close();
        }

        // The tools: the traffic monitor while the KX360 polls, then a bus scan of the
        // demo line's first addresses.
        if (QAction *tool = main.findChild<QAction *>(QStringLiteral("tool_trafficMonitor"))) {
            tool->trigger();
            QDialog *monitor = main.findChild<QDialog *>(QStringLiteral("trafficMonitor"));
            QDialog *kx360 = openPanel(main, 32773);
            if (monitor && kx360) {
                control<QLineEdit>(kx360, 1003)->setText(QStringLiteral("3"));
                control<QComboBox>(kx360, 1001)->setCurrentText(QStringLiteral("2400"));
                control<QLineEdit>(kx360, 1006)->setText(QStringLiteral("100"));
                control<QPushButton>(kx360, 1048)->click();
                pause(1500);
                control<QPushButton>(kx360, 1048)->click();
                pause(300);
                ok &= save(monitor, out, QStringLiteral("monitor.png"));
                if (!g_english)
                    ok &= saveFileDialog(monitor->findChild<QPushButton *>(QStringLiteral("save")), out);
                kx360->close();
                monitor->close();
            } else {
                ok = false;
            }
        }
        if (QAction *tool = main.findChild<QAction *>(QStringLiteral("tool_busScan"))) {
            tool->trigger();
            if (auto *scan = main.findChild<vlm::CBusScanDlg *>(QStringLiteral("busScan"))) {
                scan->findChild<QSpinBox *>(QStringLiteral("to"))->setValue(12);
                scan->findChild<QPushButton *>(QStringLiteral("start"))->click();
                for (int i = 0; i < 1200 && scan->isScanning(); ++i)
                    pause(100);
                ok &= save(scan, out, QStringLiteral("discovery.png"));
                scan->close();
            } else {
                ok = false;
            }
        }

        // Two panels on the one demo line at once, side by side over the main window:
        // the KX310 polls while the MZ21 searches.
        QDialog *kx = openPanel(main, 32771);
        QDialog *mz = openPanel(main, 32776);
        if (kx && mz) {
            control<QLineEdit>(kx, 1006)->setText(QStringLiteral("200"));
            for (int i = 0; i < 4; ++i)
                control<QCheckBox>(mz, 1102 + i)->setChecked(i == 1);
            kx->move(main.geometry().topLeft() + QPoint(20, 60));
            mz->move(kx->frameGeometry().topRight() + QPoint(10, 0));
            control<QPushButton>(kx, 1011)->click();
            control<QPushButton>(mz, 1004)->click();
            pause(1500);
            const QRect all = main.frameGeometry().united(kx->frameGeometry()).united(mz->frameGeometry());
            ok &= saveArea(&main, all, out, QStringLiteral("shared-line.png"));
            control<QPushButton>(kx, 1011)->click();
            kx->close();
            mz->close();
        } else {
            ok = false;
        }
        main.close();
    }
    vlm::Line::shutDownAll(3000);
    return ok ? 0 : 1;
}
