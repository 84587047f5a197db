#pragma once
#include "panels/devicepanel.h"

class QLineEdit;

namespace vlm {

class FactoryGate;
class MeasureGrid;

// An EM20 single-phase meter: search, address and rate, CT ratio, the two clearings,
// the counter read-back and version, polling of the eleven measurements, and lock, unlock
// and calibration in factory mode.
class CEm20Dlg : public DevicePanel
{
    Q_OBJECT
public:
    explicit CEm20Dlg(QWidget *owner);

    enum Id {
        NewCt = 1030,
        SetCt = 1031,
        ClearEnergy = 1032,
        ClearCycles = 1033,
        CtRatio = 1034,
        ActiveCycle = 1035,
        ReactiveCycle = 1036,
        ReadSettings = 1037,
        Version = 1038,
        ReadVersion = 1039,
        PollButton = 1040,
        ModeButton = 1041,
        FactoryGroup = 1042,
        Lock = 1043,
        Unlock = 1044,
        Calibrate = 1045,
        FirstMeasure = 1050,  // the eleven measurements in the order of the reply
    };

    bool factoryMode() const;

private:
    QLineEdit *edit(int id, const QString &text, bool readOnly = false);
    void simpleOperation(int id, OpResult (*op)(ComPort &, long long));

    MeasureGrid *m_grid = nullptr;
    FactoryGate *m_gate = nullptr;
};

}  // namespace vlm
