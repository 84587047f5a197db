#pragma once
#include "panels/devicepanel.h"

#include <QMap>
#include <QPixmap>

class QLabel;
class QLineEdit;

namespace vlm {

// A KX360 fire-alarm sensor: search, address and rate, the two calibration offsets, the
// alarm limits, and polling with the alarm state shown as a picture and a text.
class CKx360Dlg : public DevicePanel
{
    Q_OBJECT
public:
    explicit CKx360Dlg(QWidget *owner);

    enum Id {
        TempOffset = 1030,
        ReadTempOffset = 1031,
        WriteTempOffset = 1032,
        HumOffset = 1033,
        ReadHumOffset = 1034,
        WriteHumOffset = 1035,
        TempUpper = 1036,
        TempLower = 1037,
        Rate = 1038,
        HumUpper = 1039,
        HumLower = 1040,
        ReadAlarm = 1041,
        WriteAlarm = 1042,
        Initial = 1044,
        Current = 1045,
        Difference = 1046,
        Humidity = 1010,
        PollButton = 1048,
        StateText = 1049,
        StateIcon = 1050,
    };

    // The icon shown now in 1050.
    int shownIcon() const;

private:
    QLineEdit *edit(int id, QWidget *parent, bool readOnly = false);
    QPushButton *button(int id) const;
    void showState(int icon, const QString &text);
    void setAddressClicked();
    void setBaudClicked();
    void writeAlarmClicked();

    QMap<int, QPixmap> m_icons;
    QLabel *m_stateIcon = nullptr;
    QLabel *m_stateText = nullptr;
    QMap<int, QLineEdit *> m_fields;
};

}  // namespace vlm
