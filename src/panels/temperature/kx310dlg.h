#pragma once
#include "devices/kx310.h"
#include "panels/devicepanel.h"

class QLineEdit;

namespace vlm {

// Polls a KX310 sensor (or its V63.1 firmware, which adds the dew point) and shows the
// values with the good and failed counts.
class CKx310Dlg : public DevicePanel
{
    Q_OBJECT
public:
    explicit CKx310Dlg(QWidget *owner, kx310::Variant variant = kx310::Variant::Plain);

    static constexpr int TemperatureId = 1009, HumidityId = 1010;
    // The dew point of V63.1 takes 1011, which is the plain panel's button.
    static constexpr int PlainButtonId = 1011, DewPointId = 1011, V63ButtonId = 1018;

private:
    kx310::Variant m_variant;
    QLineEdit *m_temperature = nullptr;
    QLineEdit *m_humidity = nullptr;
    QLineEdit *m_dewPoint = nullptr;
};

class CKx310V63Dlg : public CKx310Dlg
{
    Q_OBJECT
public:
    explicit CKx310V63Dlg(QWidget *owner) : CKx310Dlg(owner, kx310::Variant::V63) {}
};

}  // namespace vlm
