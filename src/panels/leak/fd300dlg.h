#pragma once
#include "devices/fd300.h"
#include "panels/devicepanel.h"

#include <QMap>
#include <QPixmap>

class QLabel;
class QLineEdit;

namespace vlm {

class ReportTable;

// An FD300 water-leak monitor: search, address and rate, the two resistivities, the
// clock, monitoring of both sensing lines with their lamps and leak positions, zero
// calibration while monitoring, and the alarm log (count, clear, read into the list).
class CFd300Dlg : public DevicePanel
{
    Q_OBJECT
public:
    explicit CFd300Dlg(QWidget *owner);

    enum Id {
        ResistivityA = 1318,
        ReadResistivityA = 1319,
        SetResistivityA = 1320,
        ResistivityB = 1321,
        ReadResistivityB = 1322,
        SetResistivityB = 1323,
        Year = 1324,
        Month = 1325,
        Day = 1326,
        Hour = 1327,
        Minute = 1046,
        Second = 1329,
        ReadClock = 1330,
        SetClock = 1331,
        PositionA = 1328,
        PositionB = 1332,
        LampA = 1333,
        LampB = 1334,
        Monitor = 1335,
        LogCount = 1336,
        ReadCount = 1337,
        ClearLog = 1338,
        ReadLog = 1339,
        ZeroA = 1404,
        ZeroB = 1405,
        List = 1098,
    };
    // The icon a lamp shows: 182 normal, 178 leak, 181 line break.
    static int iconFor(int state);

    ReportTable *list() const { return m_list; }
    // The icon a channel's lamp shows now (its "icon" property).
    int lampIcon(fd300::Channel ch) const;

private:
    QLineEdit *addEdit(int id, const QString &text, const QString &widest);
    QLabel *addLamp(int id);
    // A one-shot operation; a port that cannot be opened shows `portText`.
    void run(Operation op, std::function<void(const OpResult &)> onGood, const QString &portText);
    void showStatus(const OpResult &r);
    void showLamp(QLabel *lamp, int state);
    void zeroCalibrate(fd300::Channel ch);
    void readLog();
    std::optional<JobStep> logStep(int index, const OpResult &r);
    void endLog(const QString &message);

    QMap<int, QPixmap> m_icons;
    QLabel *m_lampA = nullptr;
    QLabel *m_lampB = nullptr;
    QLineEdit *m_positionA = nullptr;
    QLineEdit *m_positionB = nullptr;
    QLineEdit *m_count = nullptr;
    QPushButton *m_zeroA = nullptr;
    QPushButton *m_zeroB = nullptr;
    ReportTable *m_list = nullptr;

    // The log read under way.
    long long m_logAddress = 0;
    QList<int> m_logBlocks;
    int m_logCount = 0;  // as the device reports it
};

}  // namespace vlm
