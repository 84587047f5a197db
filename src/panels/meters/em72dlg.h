#pragma once
#include "panels/meters/meterpanel.h"

namespace vlm {

// An EM72 three-phase meter: search, address, rate and CT ratio behind their questions,
// one read of ratio, cycle values and version, the two clearings, polling of the three
// phases with temperature and totals, and lock, unlock and calibration in factory mode.
class CEm72Dlg : public MeterPanel
{
    Q_OBJECT
public:
    explicit CEm72Dlg(QWidget *owner);

    enum Id {
        Poll = 1011,
        NewCt = 1161,
        SetCt = 1162,
        ClearCycles = 1163,
        ClearEnergy = 1164,
        ReadSettings = 1168,
        Version = 1235,
        ReactiveCycle = 1272,
        ActiveCycle = 1273,
        Calibrate = 1407,
        ModeButton = 1488,
        Unlock = 1490,
        Lock = 1496,
        FactoryGroup = 1497,
        Temperature = 1390,
        Frequency = 1399,
        ActiveEnergy = 1202,
        ReactiveEnergy = 1203,
        TotalActive = 1400,
        TotalReactive = 1401,
    };
    // The grid's ids in the order of the measurement table.
    static const QList<int> &measureIds();
};

}  // namespace vlm
