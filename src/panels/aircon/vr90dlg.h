#pragma once
#include "panels/devicepanel.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QProgressBar;

namespace vlm {

class ReportTable;

// A VR90 controller: limits, run-time counters, changeover, mode and temperature, control
// methods, control location, fans, alarms, and its log read into a list at the
// controller's pace. No search and no polling; rate and address stay at their defaults.
class CVr90Dlg : public DevicePanel
{
    Q_OBJECT
public:
    explicit CVr90Dlg(QWidget *owner);

    enum Id {
        Channel = 1342,
        Value = 1343,
        SetUpper = 1344,
        SetLower = 1345,
        RuntimeDevice = 1346,
        ClearRuntime = 1163,
        Changeover = 1327,
        SetChangeover = 1349,
        AirConditioner = 1350,
        Mode = 1351,
        Temperature = 1256,
        SetMode = 1352,
        ControlDevice = 1354,
        Method = 1355,
        Switch = 1257,
        SetControl = 1353,
        Location = 1356,
        SetLocation = 1357,
        Fan = 1358,
        SetFan = 1359,
        LogFirst = 1056,
        LogCount = 1054,
        ReadLog = 1339,
        ResetAlarms = 1363,
        List = 1098,
    };

    ReportTable *list() const { return m_list; }

private:
    QComboBox *addCombo(int id, const QStringList &entries);
    QPushButton *addButton(int id, const QString &caption);
    void setting(Operation op);
    void toggleLog();
    std::optional<JobStep> logStep(const OpResult &r);
    JobStep entryStep(int number) const;
    void finishLog();
    void showLogProgress();

    QComboBox *m_channel = nullptr;
    QLineEdit *m_value = nullptr;
    QComboBox *m_runtimeDevice = nullptr;
    QLineEdit *m_changeover = nullptr;
    QComboBox *m_ac = nullptr;
    QComboBox *m_mode = nullptr;
    QComboBox *m_temperature = nullptr;
    QComboBox *m_controlDevice = nullptr;
    QComboBox *m_method = nullptr;
    QComboBox *m_switch = nullptr;
    QComboBox *m_location = nullptr;
    QComboBox *m_fan = nullptr;
    QLineEdit *m_logFirst = nullptr;
    QLineEdit *m_logCount = nullptr;
    QPushButton *m_readLog = nullptr;
    QProgressBar *m_logProgress = nullptr;
    QLabel *m_logState = nullptr;
    ReportTable *m_list = nullptr;

    // The log read under way.
    long long m_logAddress = 0;
    int m_logNext = 0;  // number of the next entry to ask for
    int m_logTotal = 0;
    int m_logDone = 0;
    int m_logFailed = 0;
};

}  // namespace vlm
