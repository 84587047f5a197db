#pragma once
#include "devices/px30.h"
#include "panels/devicepanel.h"

#include <memory>

class QCheckBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QTableWidget;

namespace vlm {

class CCurveDlg;

// The PX30 battery test unit: its clock, AD coefficients, live values once or
// continuously, the recorded groups (query, clear, the chunked read of one with progress
// and stop), the values of one sample point, ".bin" files, and the curve window.
class CPx30Dlg : public DevicePanel
{
    Q_OBJECT
public:
    explicit CPx30Dlg(QWidget *owner);

    enum Id {
        SetClock = 1500,
        QueryGroups = 1501,
        GroupCount = 1502,
        ClearGroups = 1503,
        Channel = 1504,
        AdValue = 1505,
        ReadAd = 1506,
        SetAd = 1507,
        Step = 1508,
        CurrentRange = 1509,
        VoltageRange = 1510,
        AcquireOnce = 1511,
        Acquire = 1512,
        GroupNumber = 1513,
        ReadGroup = 1514,
        GroupDate = 1515,
        PointCount = 1516,
        PointNumber = 1517,
        ShowPoint = 1518,
        Open = 1519,
        Save = 1520,
        Curves = 1521,
        LiveList = 1522,
        PointList = 1523,
        Progress = 1524,
        PointTime = 1525,  // the shown point's recorded time, beside list 2's label
    };

    QTableWidget *liveList() const { return m_live; }
    QTableWidget *pointList() const { return m_point; }
    CCurveDlg *curveWindow() const { return m_curveDlg; }
    const QByteArray &group() const { return m_group; }

private:
    QPushButton *addButton(int id, const QString &caption, bool operation = true);
    QLineEdit *addEdit(int id, const QString &text);
    void showLive(const OpResult &r);
    void readAd(bool set);
    void advanceChannel();
    void clearGroups();
    void toggleGroupRead();
    std::optional<JobStep> groupStep(int index, const OpResult &r);
    void endGroupRead(const QStringList &messages, bool failed, bool complete = false);
    void useGroup(const QByteArray &group);
    void showPoint();
    void openFile();
    void saveFile();
    void showCurves();
    long long vRange() const;
    long long iRange() const;

    QLabel *m_groupCount = nullptr;
    QLineEdit *m_channel = nullptr;
    QLineEdit *m_adValue = nullptr;
    QCheckBox *m_step = nullptr;
    QLineEdit *m_currentRange = nullptr;
    QLineEdit *m_voltageRange = nullptr;
    QLineEdit *m_groupNumber = nullptr;
    QPushButton *m_readGroup = nullptr;
    QProgressBar *m_progress = nullptr;
    QLabel *m_groupDate = nullptr;
    QLabel *m_pointCount = nullptr;
    QLineEdit *m_pointNumber = nullptr;
    QPushButton *m_showPoint = nullptr;
    QPushButton *m_open = nullptr;
    QPushButton *m_save = nullptr;
    QPushButton *m_curves = nullptr;
    QTableWidget *m_live = nullptr;
    QTableWidget *m_point = nullptr;
    QLabel *m_pointTime = nullptr;
    CCurveDlg *m_curveDlg = nullptr;

    QByteArray m_group;  // the group in memory, as received or opened
    px30::CurveSet m_set;

    // The read under way.
    std::shared_ptr<px30::GroupTransfer> m_transfer;
    long long m_readAddress = 0;
    long long m_readNumber = 0;
    int m_readStage = 0;  // 0 query, 1 chunks, 2 date
};

}  // namespace vlm
