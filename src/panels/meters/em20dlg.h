#pragma once
#include "panels/meters/meterpanel.h"

namespace vlm {

// An EM20 single-phase meter: search, address and rate, CT ratio, the two clearings,
// the counter read-back and version, polling of the eleven measurements, and lock, unlock
// and calibration in factory mode.
class CEm20Dlg : public MeterPanel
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
};

}  // namespace vlm
