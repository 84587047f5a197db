#pragma once
#include "panels/meters/meterpanel.h"

class QRadioButton;

namespace vlm {

// An EM45B or EM45 three-phase meter: the EM20's panel with a model choice, a password
// (EM45) or a version read (EM45B), and the three phases in the grid.
class CEm45Dlg : public MeterPanel
{
    Q_OBJECT
public:
    explicit CEm45Dlg(QWidget *owner);

    enum Id {
        ModelEm45B = 1030,
        ModelEm45 = 1031,
        NewPassword = 1032,
        SetPassword = 1033,
        NewCt = 1034,
        SetCt = 1035,
        ClearEnergy = 1036,
        ClearCycles = 1037,
        CtRatio = 1038,
        ActiveCycle = 1039,
        ReactiveCycle = 1040,
        ReadSettings = 1041,
        Version = 1042,
        ReadVersion = 1043,
        PollButton = 1044,
        ModeButton = 1045,
        FactoryGroup = 1046,
        Lock = 1047,
        Unlock = 1048,
        Calibrate = 1049,
        FirstMeasure = 1050,  // the measurements in the table's order
    };

private:
    // The version read is the EM45B's, the password the EM45's: whenever the buttons come
    // back, the other model's button stays off (its register is the EM45B's clear-energy).
    void applyPairing();

    QRadioButton *m_em45b = nullptr;
};

}  // namespace vlm
