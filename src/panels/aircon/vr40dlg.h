#pragma once
#include "devices/vr40.h"
#include "panels/aircon/vr40parts.h"

#include <QMap>

class CBusyDlg;
class QButtonGroup;
class QComboBox;
class QLabel;
class QLineEdit;

namespace vlm {

// A VR40 controller: search, address and rate, temperature reading, model and version,
// power-on auto-start, one remote-control code sent or learnt, and the code memory copied
// to a file and back as a job on the line with a progress popup that can stop it.
class CVr40Dlg : public Vr40FamilyPanel
{
    Q_OBJECT
public:
    explicit CVr40Dlg(QWidget *owner);

    enum Id {
        Temperature = 1009,
        Info = 1235,
        ReadInfo = 1237,
        Poll = 1239,
        Send = 1242,
        SetAutoStart = 1243,
        AutoStartOn = 1475,
        AutoStartOff = 1476,
        AutoStartState = 1477,
        Backup = 1404,
        Restore = 1271,
        SendCode = 1077,
        LearnCode = 1078,
        Off = 1079,
        On = 1080,
        Cool = 1081,  // ... 1084 "自动"
        TempChoice = 1241,
    };

    // The popup of a template (207..210), the panel's own.
    CBusyDlg *popup(int templateId) const { return m_popups.value(templateId); }
    // Every pause of a transfer and of the model read replaced by `ms` (training, tests);
    // -1: the controller's pace.
    void setTransferPause(int ms) { m_pauseMs = ms; }

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    QButtonGroup *radios(const QList<std::pair<int, QString>> &buttons, QWidget *parent);
    void coupleRadios();
    void readInfoClicked();
    void autoStartClicked();
    void sendClicked();
    void backupClicked();
    void restoreClicked();
    // The transfer job: identity first, then blocks.
    void startTransfer(QPushButton *button, bool writing);
    std::optional<JobStep> transferStep(int index, const OpResult &r);
    std::optional<JobStep> afterIdentity(const OpResult &r);
    JobStep blockStep(int pauseMs) const;
    void showPopup(int templateId);
    void advance();
    void endTransfer(const QString &message = {});
    QString writtenText() const;  // "已写入%d/%d块" of the write under way
    void saveBackup();
    int pause(int controllerMs) const { return m_pauseMs >= 0 ? m_pauseMs : controllerMs; }

    QLineEdit *m_temperature = nullptr;
    QLineEdit *m_info = nullptr;
    QLabel *m_autoStartState = nullptr;
    QButtonGroup *m_autoStart = nullptr;
    QButtonGroup *m_learn = nullptr;
    QButtonGroup *m_onOff = nullptr;
    QButtonGroup *m_mode = nullptr;
    QComboBox *m_tempChoice = nullptr;
    QMap<int, CBusyDlg *> m_popups;
    int m_pauseMs = -1;

    // The transfer under way.
    struct Transfer
    {
        bool writing = false;
        long long address = 0;
        vr40::Identity identity;
        vr40::CodeFile file;
        vr40::WritePlan plan;
        int blockSize = 0;
        int blocks = 16;  // per group, until the first block tells
        int group = 0;
        int block = 0;
        int step = 0;
        QByteArray memory;
        QString path;  // where a backup goes, chosen before it starts
        CBusyDlg *popup = nullptr;
    } m_transfer;
};

}  // namespace vlm
