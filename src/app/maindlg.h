#pragma once
#include <QMainWindow>
#include <QPointer>
#include <QString>
#include <functional>

class QAction;
class QDialog;
class QMenu;
class QUrl;

// The main window: the picture and the device menu. Every device entry opens a new panel
// owned by this window; the window keeps no list of them.
class CMainDlg : public QMainWindow
{
    Q_OBJECT
public:
    static constexpr int kAboutCommand = 0x0010;
    static constexpr int kMakerPageCommand = 32789;
    static constexpr const char *kMakerUrl = "https://www.vlm-instruments.example/";

    // How the maker's page is opened; tests put a recorder here instead of a browser.
    // An empty function restores the desktop's opener.
    using UrlOpener = std::function<bool(const QUrl &)>;
    static void setUrlOpener(UrlOpener opener);

    explicit CMainDlg(QWidget *parent = nullptr);
    ~CMainDlg() override;

    // The action of a command id (objectName "cmd<id>"), nullptr if there is none.
    QAction *commandAction(int commandId) const;

public slots:
    void showAbout();
    void openMakerPage();

signals:
    void panelOpened(QDialog *panel);
    void closed();

protected:
    void closeEvent(QCloseEvent *event) override;
#ifdef Q_OS_WIN
    bool nativeEvent(const QByteArray &eventType, void *message, qintptr *result) override;
#endif

private:
    void buildMenu();
    QAction *addCommand(QMenu *menu, const QString &caption, int commandId);
    void placeCascaded(QDialog *panel);
    QPointer<QDialog> m_lastPanel;
};
