#include "app/maindlg.h"

#include "app/aboutdlg.h"
#include "app/language.h"
#include "panels/panelentries.h"
#include "panels/panelsettings.h"
#include "panels/tools/busscandlg.h"
#include "panels/tools/trafficmonitor.h"
#include "widgets/prompt.h"
#include "widgets/resources.h"

#include <QAction>
#include <QActionGroup>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QDialog>
#include <QHash>
#include <QIcon>
#include <QLabel>
#include <QLayout>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QPixmap>
#include <QUrl>

#ifdef Q_OS_WIN
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#endif

namespace {
CMainDlg::UrlOpener g_urlOpener;
}

void CMainDlg::setUrlOpener(UrlOpener opener) { g_urlOpener = std::move(opener); }

CMainDlg::CMainDlg(QWidget *parent) : QMainWindow(parent)
{
    vlm::initResources();
    setObjectName(QStringLiteral("mainDlg"));
    setWindowTitle(tr("VLM综合测试软件(Ver2.1.2)"));
    setWindowIcon(QIcon(QStringLiteral(":/res/app.png")));
    // A fixed frame: title, system menu, minimise and close, no maximise.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                   | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);

    auto *picture = new QLabel(this);
    picture->setObjectName(QStringLiteral("mainPicture"));
    // The picture has words of its own: drawn once in each language.
    picture->setPixmap(QPixmap(vlm::activeLanguage() == vlm::Language::English ? QStringLiteral(":/res/main_en.png")
                                                                       : QStringLiteral(":/res/main.png")));
    picture->setFixedSize(530, 280);
    picture->setScaledContents(true);
    setCentralWidget(picture);

    buildMenu();
    // A system whose menu font is wider than the picture (a Chinese Windows' own) would hide
    // the last menus behind an arrow: the picture grows with the menu bar, in proportion.
    if (const int menus = menuBar()->sizeHint().width(); menus > picture->width())
        picture->setFixedSize(menus, 280 * menus / 530);
    layout()->setSizeConstraint(QLayout::SetFixedSize);
    vlm::restorePosition(QStringLiteral("mainWindow"), this);

#ifdef Q_OS_WIN
    // The About entry also goes at the end of the system menu, after a separator.
    if (HMENU sysMenu = GetSystemMenu(reinterpret_cast<HWND>(winId()), FALSE)) {
        const QString text = tr("关于 VLM综合测试软件(&A)...");
        AppendMenuW(sysMenu, MF_SEPARATOR, 0, nullptr);
        AppendMenuW(sysMenu, MF_STRING, UINT_PTR(kAboutCommand), reinterpret_cast<const wchar_t *>(text.utf16()));
    }
#endif
}

CMainDlg::~CMainDlg() = default;

QAction *CMainDlg::addCommand(QMenu *menu, const QString &caption, int commandId)
{
    if (!menu->actions().isEmpty())
        menu->addSeparator();
    QAction *action = menu->addAction(caption);
    action->setObjectName(QStringLiteral("cmd%1").arg(commandId));
    return action;
}

void CMainDlg::buildMenu()
{
    QMenuBar *bar = menuBar();
    QHash<QString, QMenu *> dropDowns;  // in the order they first appear
    for (const vlm::PanelEntry &entry : vlm::panelEntries()) {
        QMenu *&dropDown = dropDowns[entry.dropDown];
        if (!dropDown)
            dropDown = bar->addMenu(entry.dropDown);
        QAction *action = addCommand(dropDown, entry.caption, entry.commandId);
        // Models whose panel is not built yet stay visible but cannot be chosen.
        if (!entry.create) {
            action->setEnabled(false);
            continue;
        }
        const auto create = entry.create;
        connect(action, &QAction::triggered, this, [this, create] {
            // A new panel every time, even if one of the model is open already.
            if (QDialog *panel = create(this)) {
                placeCascaded(panel);
                panel->show();
                m_lastPanel = panel;
                emit panelOpened(panel);
            }
        });
    }

    QMenu *help = bar->addMenu(tr("帮助"));
    connect(addCommand(help, tr("关于我们"), kMakerPageCommand), &QAction::triggered, this,
            &CMainDlg::openMakerPage);
    connect(addCommand(help, tr("关于 VLM综合测试软件(&A)..."), kAboutCommand), &QAction::triggered, this,
            &CMainDlg::showAbout);

    // The tools: one window each, raised when asked for again.
    QMenu *tools = bar->addMenu(tr("工具"));
    auto tool = [this](QMenu *menu, const QString &caption, const QString &name, std::function<QDialog *()> make) {
        QAction *action = menu->addAction(caption);
        action->setObjectName(QStringLiteral("tool_") + name);
        connect(action, &QAction::triggered, this, [this, name, make] {
            QDialog *dlg = findChild<QDialog *>(name, Qt::FindDirectChildrenOnly);
            if (!dlg)
                dlg = make();
            dlg->show();
            dlg->raise();
            dlg->activateWindow();
        });
    };
    tool(tools, tr("通讯监视"), QStringLiteral("trafficMonitor"), [this] { return new vlm::CTrafficMonitorDlg(this); });
    tool(tools, tr("总线扫描"), QStringLiteral("busScan"), [this] { return new vlm::CBusScanDlg(this); });

    // Read the same in both languages, so that a reader of either finds the way back.
    tools->addSeparator();
    QMenu *languages = tools->addMenu(QStringLiteral("语言 / Language"));
    languages->setObjectName(QStringLiteral("languageMenu"));
    auto *choice = new QActionGroup(languages);
    for (const auto &[language, caption] : {std::pair{vlm::Language::Chinese, QStringLiteral("中文")},
                                            std::pair{vlm::Language::English, QStringLiteral("English")}}) {
        QAction *action = languages->addAction(caption);
        action->setObjectName(QStringLiteral("lang_") + vlm::languageWord(language));
        action->setCheckable(true);
        action->setChecked(language == vlm::activeLanguage());
        choice->addAction(action);
        connect(action, &QAction::triggered, this, [this, language] {
            vlm::saveLanguage(language);
            // The windows are built in one language; switching them live would leave texts behind.
            vlm::showMessage(this, tr("界面语言将在下次启动时生效。"));
        });
    }
}

QAction *CMainDlg::commandAction(int commandId) const
{
    return findChild<QAction *>(QStringLiteral("cmd%1").arg(commandId));
}

void CMainDlg::placeCascaded(QDialog *panel)
{
    // Each new panel opens a title bar's height below and right of the last one, so
    // that no panel hides another exactly; back to the top once the screen runs out.
    constexpr int step = 32;
    const QPoint origin = frameGeometry().topLeft() + QPoint(step, step);
    QPoint at = m_lastPanel && m_lastPanel->isVisible() ? m_lastPanel->frameGeometry().topLeft() + QPoint(step, step)
                                                        : origin;
    panel->adjustSize();
    if (const QScreen *screen = this->screen()) {
        const QRect room = screen->availableGeometry();
        if (at.x() + panel->width() > room.right() || at.y() + panel->height() > room.bottom())
            at = room.topLeft() + QPoint(step, step);
    }
    panel->move(at);
}

void CMainDlg::showAbout()
{
    CAboutDlg dlg(this);
    dlg.exec();
}

void CMainDlg::openMakerPage()
{
    // Nothing is reported when no browser opens the page.
    const QUrl url(QString::fromLatin1(kMakerUrl));
    if (g_urlOpener)
        g_urlOpener(url);
    else
        QDesktopServices::openUrl(url);
}

void CMainDlg::closeEvent(QCloseEvent *event)
{
    QMainWindow::closeEvent(event);
    if (event->isAccepted()) {
        vlm::rememberPosition(QStringLiteral("mainWindow"), this);
        emit closed();
    }
}

#ifdef Q_OS_WIN
bool CMainDlg::nativeEvent(const QByteArray &eventType, void *message, qintptr *result)
{
    auto *msg = static_cast<MSG *>(message);
    if (msg->message == WM_SYSCOMMAND && (msg->wParam & 0xFFF0) == WPARAM(kAboutCommand)) {
        showAbout();
        *result = 0;
        return true;
    }
    return QMainWindow::nativeEvent(eventType, message, result);
}
#endif
