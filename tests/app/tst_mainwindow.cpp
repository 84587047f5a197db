/*
 * Tests the main window under its Chinese interface: its caption and picture, the menu bar checked
 * against a table of captions and command ids, and what each kind of entry opens. Modal dialogs
 * are inspected through whenModal, which polls for the active modal window because the call
 * opening one blocks until it closes. The busy popups are checked for percent text and sharing,
 * the tools for opening once, and the language entry for saving a choice without changing the
 * running window. cleanup resets the URL opener and prompt service and ends worker lines after
 * each test, so no test inherits another's state.
 */
#include "app/aboutdlg.h"
#include "app/language.h"
#include "app/maindlg.h"
#include "app/testapp.h"
#include "link/line.h"
#include "panels/panelentries.h"
#include "widgets/busydlg.h"
#include "widgets/passworddlg.h"
#include "widgets/prompt.h"

#include <QAction>
#include <QApplication>
#include <QFont>
#include <QFontDatabase>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QUrl>
#include <QWindow>
#include <QtTest>

#include <functional>

namespace {

// One expected menu entry: its caption and the command id. The window names the entry's action
// "cmd" plus that id and finds it with commandAction.
struct MenuItem
{
    QString caption;
    int id;
};

// The captions and ids the user sees, drop-down by drop-down.
const QList<QPair<QString, QList<MenuItem>>> &expectedMenu()
{
    // Static, so the returned reference stays valid. Order matters, since the test walks
    // drop-downs and entries by position.
    static const QList<QPair<QString, QList<MenuItem>>> menu = {
        {"温湿度传感器",
         {{"【KX310】", 32771}, {"【KX310(V63.1)】", 32772}, {"【KX360】", 32773}, {"【NV27】", 32775},
          {"【KX315】", 32794}}},
        {"开关量采集器", {{"【MZ21】", 32776}, {"【MZ44】", 32777}}},
        {"空调控制器", {{"【VR90】", 32778}, {"【VR40】", 32796}, {"【VR40NX】", 32781}, {"【VR40N】", 32780}}},
        {"电池监测", {{"【PX12】", 32782}, {"【PX30】", 32795}}},
        {"电量监测仪", {{"【EM20】", 32783}, {"【EM45/EM45B】", 32784}, {"【EM60】", 32790}, {"【EM72】", 32791}}},
        {"水浸监测", {{"【FD300】", 32788}}},
        {"帮助", {{"关于我们", 32789}, {"关于 VLM综合测试软件(&A)...", 16}}},
    };
    return menu;
}

// Runs `check` on the modal window once it is up, then closes it; gives up after a few
// seconds so a missing window fails the test instead of hanging it.
void whenModal(std::function<void(QWidget *)> check)
{
    // On the heap and deleting itself, since it must outlive this function and keep firing while
    // the caller sits in a modal exec.
    auto *timer = new QTimer;
    // Shared, so every copy of the lambda reads the same start time.
    auto deadline = std::make_shared<QElapsedTimer>();
    deadline->start();
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [timer, deadline, check] {
        QWidget *modal = QApplication::activeModalWidget();
        // Polls every 10 ms until a modal window appears or 5000 ms pass. On timeout check never
        // runs, and the caller's own flag shows that it did not.
        if (!modal && deadline->elapsed() < 5000)
            return;
        timer->stop();
        timer->deleteLater();
        if (modal) {
            check(modal);
            // Closes the window if check left it open, so the blocked call that opened it returns.
            if (modal->isVisible())
                modal->close();
        }
    });
    timer->start();
}

// Matches by class name through the meta-object, so subclasses count too; hidden windows are left
// out.
QList<QWidget *> visibleWindowsOfType(const char *className)
{
    QList<QWidget *> found;
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (w->isVisible() && w->inherits(className))
            found << w;
    }
    return found;
}

}  // namespace

class TestMainWindow : public QObject
{
    Q_OBJECT
private slots:
    void cleanup();

    void windowShowsPictureAndCaption();
    void menuHasDropDownsEntriesAndSeparatorsInOrder();
    void entriesWithoutPanelAreDisabled();
    void sameEntryTwiceOpensTwoIndependentPanels();
    void makerPageGoesThroughTheOpener();
    void aboutEntryOpensAboutBox();
    void closingMainWindowEndsRunWithPanelsOpen();

    void passwordPrompt_data();
    void passwordPrompt();

    void busyPercentText_data();
    void busyPercentText();
    void busyPopupsAreSharedAndHidden();
    void toolsOpenOnceAndRaise();
    void languageEntryKeepsTheChoiceForTheNextStart();
};

void TestMainWindow::cleanup()
{
    // Clears hooks a test may have installed, so the next test starts from the defaults.
    CMainDlg::setUrlOpener({});
    vlm::Prompt::install(nullptr);
    // Closed panels leave their worker threads to end and be deleted later.
    vlm::Line::shutDownAll(5000);
    // Delivers pending events first, then the deferred deletions that they and closed panels
    // queued.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void TestMainWindow::windowShowsPictureAndCaption()
{
    CMainDlg main;
    main.show();
    QVERIFY(QTest::qWaitForWindowExposed(&main));
    QCOMPARE(main.windowTitle(), QString("VLM综合测试软件(Ver2.1.2)"));
    QVERIFY(!main.windowIcon().isNull());
    auto *picture = main.findChild<QLabel *>("mainPicture");
    QVERIFY(picture);
    QCOMPARE(picture->pixmap().size(), QSize(530, 280));  // resource present and loaded
    QCOMPARE(picture->size(), QSize(530, 280));
    QCOMPARE(main.centralWidget(), picture);
    QCOMPARE(main.minimumSize(), main.maximumSize());  // a fixed frame around the picture
}

void TestMainWindow::menuHasDropDownsEntriesAndSeparatorsInOrder()
{
    CMainDlg main;
    const QList<QAction *> dropDowns = main.menuBar()->actions();
    const auto &expected = expectedMenu();
    // The device menus, then the tools.
    QCOMPARE(dropDowns.size(), expected.size() + 1);
    QCOMPARE(dropDowns.last()->menu()->title(), QString("工具"));
    for (int d = 0; d < expected.size(); ++d) {
        QMenu *menu = dropDowns[d]->menu();
        QVERIFY(menu);
        QCOMPARE(menu->title(), expected[d].first);
        const QList<QAction *> items = menu->actions();
        const QList<MenuItem> &want = expected[d].second;
        // item, separator, item, ..., item
        QCOMPARE(items.size(), 2 * want.size() - 1);
        for (int i = 0; i < items.size(); ++i) {
            if (i % 2) {
                QVERIFY2(items[i]->isSeparator(), qPrintable(menu->title()));
                continue;
            }
            const MenuItem &item = want[i / 2];
            QVERIFY(!items[i]->isSeparator());
            QCOMPARE(items[i]->text(), item.caption);
            QCOMPARE(items[i]->objectName(), QString("cmd%1").arg(item.id));
            // commandAction must return the very action shown in the menu.
            QCOMPARE(main.commandAction(item.id), items[i]);
        }
    }
}

void TestMainWindow::entriesWithoutPanelAreDisabled()
{
    CMainDlg main;
    const QList<vlm::PanelEntry> &entries = vlm::panelEntries();
    // Counts the eighteen entries whether or not they have a panel. Each one's action is enabled
    // exactly when the entry can create one.
    QCOMPARE(entries.size(), 18);
    for (const vlm::PanelEntry &e : entries) {
        QAction *a = main.commandAction(e.commandId);
        QVERIFY(a);
        QCOMPARE(a->isEnabled(), bool(e.create));
    }
    // The help entries are not panel entries, so they are checked on their own.
    QVERIFY(main.commandAction(32771)->isEnabled());
    QVERIFY(main.commandAction(CMainDlg::kMakerPageCommand)->isEnabled());
    QVERIFY(main.commandAction(CMainDlg::kAboutCommand)->isEnabled());
}

void TestMainWindow::sameEntryTwiceOpensTwoIndependentPanels()
{
    CMainDlg main;
    main.show();
    QList<QPointer<QDialog>> opened;
    // Held as QPointers, which become null if a panel is deleted, so later checks can tell deleted
    // panels from live ones.
    connect(&main, &CMainDlg::panelOpened, this, [&](QDialog *d) { opened << d; });

    QAction *kx310 = main.commandAction(32771);
    QVERIFY(kx310 && kx310->isEnabled());
    kx310->trigger();
    kx310->trigger();
    QCOMPARE(opened.size(), 2);
    QVERIFY(opened[0] && opened[1]);
    QVERIFY(opened[0] != opened[1]);
    for (const QPointer<QDialog> &p : opened) {
        QVERIFY(p->isVisible());
        QVERIFY(p->isWindow());
        QCOMPARE(p->parentWidget(), &main);  // owned by the main window
        QCOMPARE(p->windowTitle(), QString("KX310"));
        // Above the main window (transient for it), yet a window of its own.
        QVERIFY(p->windowHandle());
        QCOMPARE(p->windowHandle()->transientParent(), main.windowHandle());
        QVERIFY(p->windowFlags() & Qt::WindowMinimizeButtonHint);
    }
    // The second opens cascaded from the first, not exactly over it.
    QCOMPARE(opened[1]->pos() - opened[0]->pos(), QPoint(32, 32));

    // Closing one leaves the other; choosing the entry again gives a fresh panel.
    opened[0]->close();
    // Closing the first must not close or delete the second.
    QVERIFY(opened[1]->isVisible());
    kx310->trigger();
    QCOMPARE(opened.size(), 3);
    QVERIFY(opened[2] && opened[2]->isVisible());
    QVERIFY(opened[2] != opened[1]);
    // Either outcome of closing is allowed: the first panel is deleted, or the third is a
    // different object from it.
    QVERIFY(opened[0].isNull() || opened[2] != opened[0].data());
}

void TestMainWindow::makerPageGoesThroughTheOpener()
{
    QList<QUrl> urls;
    // The opener records each URL instead of launching a browser.
    CMainDlg::setUrlOpener([&](const QUrl &u) {
        urls << u;
        return false;  // a failing opener is not reported
    });
    CMainDlg main;
    main.commandAction(32789)->trigger();
    QCOMPARE(urls.size(), 1);
    QCOMPARE(urls[0], QUrl(QString::fromLatin1(CMainDlg::kMakerUrl)));
    QVERIFY(urls[0].isValid());
    QCOMPARE(urls[0].scheme(), QString("https"));
    // A false return from the opener must not bring up an error box.
    QVERIFY(visibleWindowsOfType("QMessageBox").isEmpty());
}

void TestMainWindow::aboutEntryOpensAboutBox()
{
    CMainDlg main;
    main.show();
    QVERIFY(QTest::qWaitForWindowExposed(&main));
    bool seen = false;
    whenModal([&](QWidget *w) {
        seen = true;
        auto *about = qobject_cast<CAboutDlg *>(w);
        QVERIFY(about);
        QCOMPARE(about->windowTitle(), QString("关于 VLM综合测试软件"));
        QStringList texts;
        for (QLabel *l : about->findChildren<QLabel *>())
            texts << l->text();
        QVERIFY2(texts.contains("VLM综合测试软件 2.0.8版"), qPrintable(texts.join('|')));
        auto *icon = about->findChild<QLabel *>("aboutIcon");
        QVERIFY(icon && !icon->pixmap().isNull());
        auto *ok = about->findChild<QPushButton *>("1");
        QVERIFY(ok);
        QCOMPARE(ok->text(), QString("确定"));
        QVERIFY(ok->isDefault());
        QTest::keyClick(about, Qt::Key_Return);  // the default button ends it
        QVERIFY(!about->isVisible());
    });
    // whenModal is armed before the trigger, because the about box blocks inside the trigger until
    // it is closed.
    main.commandAction(CMainDlg::kAboutCommand)->trigger();
    // Fails if no modal window came up before the deadline.
    QVERIFY(seen);
}

void TestMainWindow::closingMainWindowEndsRunWithPanelsOpen()
{
    CTestApp app;
    QCOMPARE(QCoreApplication::applicationName(), QString("vlmtool"));
    // Font checks apply only where the font is installed, so machines without it still pass.
    if (QFontDatabase::families().contains("WenQuanYi Micro Hei"))
        QVERIFY(QApplication::font().families().contains("WenQuanYi Micro Hei"));
    // The CJK font's own "℃" is blank; the degree sign must come from a font that has it.
    if (QFontDatabase::families().contains("DejaVu Sans"))
        QCOMPARE(QApplication::font().families().first(), QString("DejaVu Sans"));

    QPointer<CMainDlg> main = app.mainDlg();
    QPointer<QDialog> panel;
    connect(main, &CMainDlg::panelOpened, this, [&](QDialog *d) { panel = d; });
    // Queued with zero delay, so it runs inside the event loop that app.run starts. It opens a
    // panel, then closes the main window, which should end the loop.
    QTimer::singleShot(0, main, [&] {
        main->commandAction(32771)->trigger();
        QVERIFY(panel && panel->isVisible());
        main->close();
    });
    QTimer failsafe;
    failsafe.setSingleShot(true);
    // Exits with 1 after 10 s, so a close that fails to end the run fails the comparison instead
    // of hanging.
    connect(&failsafe, &QTimer::timeout, qApp, [] { QCoreApplication::exit(1); });
    failsafe.start(10000);
    QCOMPARE(app.run(), 0);  // ended by the close, not by the failsafe
    QVERIFY(main.isNull());
    QVERIFY(panel.isNull());  // the panel went with its owner
}

void TestMainWindow::passwordPrompt_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("key");
    QTest::addColumn<bool>("accepted");

    QTest::newRow("enter accepts") << "Fac2718" << int(Qt::Key_Return) << true;
    QTest::newRow("keypad enter accepts") << "123456" << int(Qt::Key_Enter) << true;
    // Enter with nothing typed still accepts, giving an empty string rather than no value.
    QTest::newRow("enter with nothing typed") << "" << int(Qt::Key_Return) << true;
    QTest::newRow("esc cancels") << "123456" << int(Qt::Key_Escape) << false;
    QTest::newRow("close box cancels") << "123456" << 0 << false;
}

// Driven through the prompt service, the way the meter panels ask for the code.
void TestMainWindow::passwordPrompt()
{
    QFETCH(QString, typed);
    QFETCH(int, key);  // 0: the close box
    QFETCH(bool, accepted);

    bool seen = false;
    whenModal([&](QWidget *w) {
        seen = true;
        auto *dlg = qobject_cast<CPasswordDlg *>(w);
        QVERIFY(dlg);
        QCOMPARE(dlg->windowTitle(), QString("请输入密码"));
        auto *edit = dlg->findChild<QLineEdit *>("1489");
        QVERIFY(edit);
        QCOMPARE(edit->echoMode(), QLineEdit::Password);
        auto *ok = dlg->findChild<QPushButton *>("1");
        QVERIFY(ok && ok->isDefault());
        QCOMPARE(ok->text(), QString("确认"));
        QTest::keyClicks(edit, typed);
        QCOMPARE(edit->text(), typed);
        QVERIFY(edit->displayText() != typed || typed.isEmpty());  // masked on screen
        if (key)
            QTest::keyClick(edit, Qt::Key(key));
        else
            dlg->close();
    });
    // Blocks in the dialog until the check above accepts or closes it. Accepting gives the typed
    // text; cancelling gives no value.
    const std::optional<QString> code = vlm::Prompt::instance().password(nullptr);
    QVERIFY(seen);
    QCOMPARE(code.has_value(), accepted);
    if (accepted)
        QCOMPARE(*code, typed);
}

void TestMainWindow::busyPercentText_data()
{
    QTest::addColumn<int>("templateId");
    QTest::addColumn<QString>("barId");
    QTest::addColumn<QString>("percentId");
    QTest::addColumn<int>("maximum");
    QTest::addColumn<int>("step");
    QTest::addColumn<QString>("text");

    // The percent is step times 100 over the maximum, rounded down. 243 of 244 is 99.6 and shows
    // 99%; 6 of 549 is 1.09 and shows 1%, while 5 is 0.91 and shows 0%. Steps outside the range
    // are held at its ends, so 130 of 122 shows 100% and -3 shows 0%.
    QTest::newRow("207 start") << 207 << "1479" << "1480" << 244 << 0 << "0%";
    QTest::newRow("207 half") << 207 << "1479" << "1480" << 244 << 122 << "50%";
    QTest::newRow("207 rounds down") << 207 << "1479" << "1480" << 244 << 243 << "99%";
    QTest::newRow("208 one") << 208 << "1482" << "1481" << 549 << 6 << "1%";
    QTest::newRow("208 just below one") << 208 << "1482" << "1481" << 549 << 5 << "0%";
    QTest::newRow("208 end") << 208 << "1482" << "1481" << 549 << 549 << "100%";
    QTest::newRow("209 quarter") << 209 << "1483" << "1484" << 1098 << 275 << "25%";
    QTest::newRow("209 end") << 209 << "1483" << "1484" << 1098 << 1098 << "100%";
    QTest::newRow("210 one step") << 210 << "1485" << "1486" << 122 << 1 << "0%";
    QTest::newRow("210 ninety") << 210 << "1485" << "1486" << 122 << 110 << "90%";
    QTest::newRow("210 past the end held") << 210 << "1485" << "1486" << 122 << 130 << "100%";
    QTest::newRow("207 negative held") << 207 << "1479" << "1480" << 244 << -3 << "0%";
}

void TestMainWindow::busyPercentText()
{
    QFETCH(int, templateId);
    QFETCH(QString, barId);
    QFETCH(QString, percentId);
    QFETCH(int, maximum);
    QFETCH(int, step);
    QFETCH(QString, text);

    CBusyDlg dlg(templateId);
    QCOMPARE(dlg.objectName(), QString::number(templateId));
    auto *bar = dlg.findChild<QProgressBar *>(barId);
    auto *percent = dlg.findChild<QLabel *>(percentId);
    QVERIFY(bar && percent);
    QCOMPARE(bar->minimum(), 0);
    QCOMPARE(bar->maximum(), maximum);
    // A new popup shows 1% before any step is set.
    QCOMPARE(percent->text(), QString("1%"));

    dlg.setStep(step);
    QCOMPARE(percent->text(), text);
    // The bar's value is held within 0 to maximum, like the text.
    QCOMPARE(bar->value(), qBound(0, step, maximum));
}

void TestMainWindow::busyPopupsAreSharedAndHidden()
{
    // Only templates 207 to 210 have popups; the ids on either side give null.
    QVERIFY(!CTestApp::busyDlg(206));
    QVERIFY(!CTestApp::busyDlg(211));
    QSet<CBusyDlg *> seen;
    for (int id = 207; id <= 210; ++id) {
        CBusyDlg *dlg = CTestApp::busyDlg(id);
        QVERIFY(dlg);
        QCOMPARE(CBusyDlg::shared(id), dlg);  // a second user gets the same popup
        QCOMPARE(dlg->templateId(), id);
        QVERIFY(!dlg->isVisible());
        QVERIFY(dlg->windowTitle().trimmed().isEmpty());
        seen.insert(dlg);
    }
    // Four distinct popups, one per template.
    QCOMPARE(seen.size(), 4);
}

QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"

void TestMainWindow::toolsOpenOnceAndRaise()
{
    CMainDlg main;
    QMenu *tools = main.menuBar()->actions().last()->menu();
    for (const auto &[caption, name] : {std::pair{"通讯监视", "trafficMonitor"}, std::pair{"总线扫描", "busScan"}}) {
        // Each tool's action is found as "tool_" plus the object name its dialog carries.
        QAction *action = main.findChild<QAction *>(QString("tool_") + name);
        QVERIFY(action);
        QVERIFY(tools->actions().contains(action));
        QCOMPARE(action->text(), QString(caption));
        action->trigger();
        action->trigger();
        // Triggering twice must leave exactly one dialog of that name.
        const QList<QDialog *> open = main.findChildren<QDialog *>(name);
        QCOMPARE(open.size(), 1);
        QVERIFY(open[0]->isVisible());
        QCOMPARE(open[0]->windowTitle(), QString(caption));
        // Closed so the next tool is checked without this one open.
        open[0]->close();
    }
}

// The tools' last entry: both languages named the same in either, the running one ticked,
// a choice kept for the next start and said so; the windows stay as they are.
void TestMainWindow::languageEntryKeepsTheChoiceForTheNextStart()
{
    // A stub prompt service that records messages and refuses everything else, so no real dialog
    // blocks the test.
    struct Messages : vlm::Prompt
    {
        QStringList texts;
        void message(QWidget *, const QString &text) override { texts << text; }
        bool confirm(QWidget *, const QString &) override { return false; }
        std::optional<QString> password(QWidget *) override { return std::nullopt; }
    } messages;
    // Uninstalled again by cleanup, which installs nullptr.
    vlm::Prompt::install(&messages);
    CMainDlg main;
    QMenu *languages = main.findChild<QMenu *>("languageMenu");
    QVERIFY(languages);
    QCOMPARE(languages->title(), QString("语言 / Language"));
    QVERIFY(main.menuBar()->actions().last()->menu()->actions().contains(languages->menuAction()));
    QAction *zh = main.findChild<QAction *>("lang_zh");
    QAction *en = main.findChild<QAction *>("lang_en");
    QVERIFY(zh && en);
    QCOMPARE(languages->actions(), (QList<QAction *>{zh, en}));
    QCOMPARE(zh->text(), QString("中文"));
    QCOMPARE(en->text(), QString("English"));
    QVERIFY(zh->isChecked() && !en->isChecked());
    // No choice is saved before the first trigger.
    QCOMPARE(vlm::savedLanguage(), std::nullopt);

    en->trigger();
    QCOMPARE(messages.texts, QStringList{"界面语言将在下次启动时生效。"});
    QVERIFY(en->isChecked() && !zh->isChecked());
    QCOMPARE(vlm::savedLanguage(), std::optional{vlm::Language::English});
    QCOMPARE(vlm::windowLanguage(std::nullopt), vlm::Language::English);
    QCOMPARE(vlm::windowLanguage(vlm::Language::Chinese), vlm::Language::Chinese);  // --lang wins
    // The running language and the open window's title stay Chinese; the choice only applies from
    // the next start.
    QCOMPARE(vlm::activeLanguage(), vlm::Language::Chinese);
    QCOMPARE(main.windowTitle(), QString("VLM综合测试软件(Ver2.1.2)"));

    // Sets the saved choice back to Chinese.
    zh->trigger();
    QCOMPARE(vlm::savedLanguage(), std::optional{vlm::Language::Chinese});
}
