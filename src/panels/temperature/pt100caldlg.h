#pragma once
#include "panels/devicepanel.h"

#include <QList>

class QButtonGroup;
class QLineEdit;

namespace vlm {

// The PT100 calibration of an NV27, opened modally from its panel on the panel's port,
// rate and address: the stored readings and the temperature offset of one input, the
// offset setting, and the four PT100 temperatures. Its operations run on the shared line.
class CPt100CalDlg : public DevicePanel
{
    Q_OBJECT
public:
    CPt100CalDlg(QWidget *owner, const QString &port, int baud, long long address);

    static constexpr int FirstInputId = 1077, ReadId = 1085, CalibrateR1Id = 1086, CalibrateR2Id = 1087,
                         CalibrateZeroId = 1088, SetOffsetId = 1089, R1Id = 1081, R2Id = 1082, ZeroId = 1076,
                         OffsetId = 1030, FirstTemperatureId = 1090, TemperaturesId = 1094;

private:
    int input() const;  // 0..3
    void readCalibration();
    void calibrate(int step);
    void setOffset();
    void readTemperatures();

    QButtonGroup *m_inputs = nullptr;
    QLineEdit *m_zero = nullptr;
    QLineEdit *m_offset = nullptr;
    QLineEdit *m_r1 = nullptr;
    QLineEdit *m_r2 = nullptr;
    QList<QLineEdit *> m_temperatures;
};

}  // namespace vlm
