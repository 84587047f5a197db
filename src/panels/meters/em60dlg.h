#pragma once
#include "panels/meters/meterpanel.h"

namespace vlm {

// An EM60 eight-channel meter: search, address, rate and password, the eight cycle values
// read and cleared, the energy counts reset, and the seventeen values watched.
class CEm60Dlg : public MeterPanel
{
    Q_OBJECT
public:
    explicit CEm60Dlg(QWidget *owner);

    enum Id {
        SetAddress = 1281,
        NewPassword = 1178,
        SetPassword = 1179,
        FirstCycle = 1283,  // 1283 .. 1290
        ReadCycles = 1291,
        ClearCycles = 1292,
        ResetEnergy = 1164,
        Voltage = 1171,
        FirstEnergy = 1303,  // 1303 .. 1310
        PollButton = 1311,
    };
    // The currents of channels 1 .. 8.
    static const QList<int> &currentIds();
};

}  // namespace vlm
