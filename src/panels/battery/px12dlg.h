#pragma once
#include "panels/devicepanel.h"

class QLineEdit;

namespace vlm {

// A PX12 battery monitor: search, address and rate, its correction value, remaining
// capacity, FULL and STOP voltages, the battery's voltage and temperature, and the
// multi-unit acquisition of a string of them on the panel's port. No polling of its own.
class CPx12Dlg : public DevicePanel
{
    Q_OBJECT
public:
    explicit CPx12Dlg(QWidget *owner);

    enum Id {
        Correction = 1210,
        ReadCorrection = 1211,
        SetCorrection = 1212,
        Capacity = 1213,
        ReadCapacity = 1214,
        Full = 1215,
        Stop = 1216,
        ReadThresholds = 1217,
        SetThresholds = 1218,
        Voltage = 1219,
        Temperature = 1220,
        ReadBattery = 1221,
        Multi = 1222,
    };

private:
    QLineEdit *field(int id);
    QPushButton *addButton(int id, const QString &caption);
    // A read whose values, by key, fill fields.
    void readInto(QPushButton *button, OpResult (*read)(ComPort &, long long),
                  const QList<std::pair<const char *, QLineEdit *>> &fields);
    void openMulti();

    QLineEdit *m_correction = nullptr;
    QLineEdit *m_capacity = nullptr;
    QLineEdit *m_full = nullptr;
    QLineEdit *m_stop = nullptr;
    QLineEdit *m_voltage = nullptr;
    QLineEdit *m_temperature = nullptr;
};

}  // namespace vlm
