#pragma once
#include "devices/switchcollector.h"
#include "panels/devicepanel.h"

namespace vlm {

class LampGroup;

// What a switch-collector window differs in besides its device operations.
struct SwitchPanelLayout
{
    QString title;
    int baudIndex;            // initial entry of the baud list
    QString address;          // initial address
    int newBaudIndex;         // initial entry of the new-baud list
    QString period;           // initial period, ms
    int readOnceId;
    int pollId;
    int firstLampId;
    int litIcon;              // 151 red, 156 green
    bool lampsStartLit;
    QList<int> lampRows;      // lamps per row
    SearchSetup search;       // texts; rates and probe come from the collector
};

// The window of a switch-input collector: search, set address and baud, read once and
// continuously, the inputs as lamps.
class SwitchPanel : public DevicePanel
{
    Q_OBJECT
public:
    SwitchPanel(QWidget *owner, const SwitchCollector &device, const SwitchPanelLayout &layout);
    LampGroup *lamps() const { return m_lamps; }

private:
    void readOnce();
    void setAddressClicked();
    void setBaudClicked();
    void showInputs(const OpResult &r);

    const SwitchCollector &m_device;
    LampGroup *m_lamps = nullptr;
    long long m_pollAddress = 0;
};

class CMz21Dlg : public SwitchPanel
{
    Q_OBJECT
public:
    explicit CMz21Dlg(QWidget *owner);
};

class CMz44Dlg : public SwitchPanel
{
    Q_OBJECT
public:
    explicit CMz44Dlg(QWidget *owner);
};

}  // namespace vlm
