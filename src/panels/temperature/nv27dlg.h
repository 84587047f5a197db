#pragma once
#include "panels/devicepanel.h"

#include <QList>
#include <QPoint>

class QLineEdit;
class QTableWidget;

namespace vlm {

class LampGroup;

// The NV27 multi-probe collector: channel count, probe registration (automatic, one
// channel, or by a typed SN), the SN of a channel, the two switch inputs, the PT100
// calibration dialog, and the temperatures of the PT100 inputs and up to 64 probes, read
// once or continuously into a table.
class CNv27Dlg : public DevicePanel
{
    Q_OBJECT
public:
    explicit CNv27Dlg(QWidget *owner);

    static constexpr int ChannelsId = 1054, SetChannelsId = 1055, RegisterOneChannelId = 1056, RegisterOneId = 1057,
                         RegisterAllId = 1058, SnChannelId = 1059, ReadSnId = 1060, FirstSnId = 1061,
                         RegisterSnId = 1069, FirstSwitchId = 1070, SwitchesId = 1072, Pt100Id = 1073,
                         ReadOnceId = 1096, PollId = 1097, TableId = 1098;
    static constexpr int TableRows = 23, TableColumns = 6;

    // Where the name of PT100 input `input` (0..3) and of probe `probe` (1..64) stand; the
    // value is in the column to the right.
    static QPoint pt100Cell(int input) { return {0, input}; }
    static QPoint probeCell(int probe);

    LampGroup *switches() const { return m_switches; }

private:
    void setChannels();
    void registerAll();
    void registerOne();
    void readSn();
    void registerSn();
    void readSwitches();
    void openPt100();
    void readOnce();
    void writeNames();
    void showTemperatures(const OpResult &r);
    void setCell(QPoint cell, const QString &text);

    QLineEdit *m_channels = nullptr;
    QLineEdit *m_registerChannel = nullptr;
    QLineEdit *m_snChannel = nullptr;
    QList<QLineEdit *> m_sn;
    LampGroup *m_switches = nullptr;
    QTableWidget *m_table = nullptr;
    int m_probeCount = 0;  // read when continuous reading starts, used by every tick
};

}  // namespace vlm
