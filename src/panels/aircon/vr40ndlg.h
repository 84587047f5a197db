#pragma once
#include "panels/aircon/vr40parts.h"

class QButtonGroup;
class QCheckBox;
class QLabel;
class QLineEdit;

namespace vlm {

// A VR40N controller: search, address and rate, the version, the temperature read
// continuously, codes sent or learnt for either air conditioner, their states, and which
// of them start again after a power failure.
class CVr40nDlg : public Vr40FamilyPanel
{
    Q_OBJECT
public:
    explicit CVr40nDlg(QWidget *owner);

    enum Id {
        Version = 1235,
        ReadVersion = 1237,
        Temperature = 1009,
        Poll = 1239,
        Learn = 1077,  // "发码", 1078 "学习"
        CodeAc = 1079,
        OnOff = 1081,
        Mode = 1083,
        TempChoice = 1241,
        Send = 1242,
        StateAc = 1087,
        ReadState = 1367,
        State = 1368,
        AutoStart1 = 1402,
        AutoStart2 = 1403,
        SetAutoStart = 1271,
    };

private:
    AcCodeControls m_code;
    QButtonGroup *m_stateAc = nullptr;
    QLineEdit *m_version = nullptr;
    QLineEdit *m_temperature = nullptr;
    QLabel *m_state = nullptr;
    QCheckBox *m_autoStart1 = nullptr;
    QCheckBox *m_autoStart2 = nullptr;
};

}  // namespace vlm
