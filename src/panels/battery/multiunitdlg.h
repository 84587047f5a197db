#pragma once
#include "devices/px12.h"
#include "panels/devicepanel.h"

#include <array>

class QLineEdit;

namespace vlm {

class ReportTable;

// The multi-unit acquisition of a PX12 string, opened modally from the PX12 panel on its
// port and rate: up to 100 units from a start address polled one after another, pass after
// pass, as a job on the line, into a table of column groups of 45 units.
class CMultiCollectDlg : public DevicePanel
{
    Q_OBJECT
public:
    CMultiCollectDlg(QWidget *owner, const QString &port, int baud);

    enum Id {
        StartAddress = 1230,
        Count = 1231,
        Start = 1232,
        Table = 1233,
    };
    static constexpr int UnitsPerGroup = 45;

    ReportTable *table() const { return m_table; }
    // The cell of unit i's column `column` (0 address, 1 voltage, 2 temperature, 3 capacity).
    QString cell(int unit, int column) const;

private:
    void toggle();
    std::optional<JobStep> step(int index, const OpResult &result);
    JobStep unitStep(int unit, bool portGone) const;
    void buildTable(int groups, bool voltageUpper);
    void showUnits();

    QLineEdit *m_startAddress = nullptr;
    QLineEdit *m_count = nullptr;
    QPushButton *m_start = nullptr;
    ReportTable *m_table = nullptr;

    // The run under way, as taken at its start.
    int m_pauseMs = 0;
    long long m_first = 0;
    int m_units = 0;
    int m_unit = 0;  // the unit being polled
    int m_goodCount = 0;
    int m_failedCount = 0;
    // This run's, in polling order; a unit shows nothing until it has answered in this run.
    std::array<px12::UnitTexts, px12::MaxUnits> m_values;
    std::array<bool, px12::MaxUnits> m_answered{};
};

}  // namespace vlm
