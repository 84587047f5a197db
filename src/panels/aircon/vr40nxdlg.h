#pragma once
#include "panels/aircon/vr40parts.h"

#include <QMap>

class QButtonGroup;
class QLabel;
class QLineEdit;

namespace vlm {

// A VR40NX controller: search, address and rate, the state of either air conditioner,
// temperature and both currents read continuously, codes sent or learnt, the pulse and
// level outputs, the version and the relays.
class CVr40nxDlg : public Vr40FamilyPanel
{
    Q_OBJECT
public:
    explicit CVr40nxDlg(QWidget *owner);

    enum Id {
        StateAc = 1077,  // "空调1", 1078 "空调2"
        ReadState = 1251,
        State = 1049,
        Temperature = 1009,
        Current1 = 1252,
        Current2 = 1253,
        Poll = 1254,
        Learn = 1079,  // "发码", 1080 "学习"
        CodeAc = 1081,
        OnOff = 1083,
        Mode = 1085,
        TempChoice = 1256,
        Send = 1242,
        PulseValue = 1259,
        Pulse = 1261,
        Level = 1260,
        Version = 1365,
        ReadVersion = 1237,
        Relays = 1395,
        ReadRelays = 1394,
    };

private:
    QLabel *shown(int id, const QString &longest);

    QButtonGroup *m_stateAc = nullptr;
    AcCodeControls m_code;
    QLineEdit *m_pulse = nullptr;
    QMap<int, QLineEdit *> m_readings;
    QLabel *m_state = nullptr;
    QLabel *m_version = nullptr;
    QLabel *m_relays = nullptr;
};

}  // namespace vlm
