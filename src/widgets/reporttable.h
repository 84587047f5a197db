#pragma once
#include "devices/opresult.h"

#include <QList>
#include <QStringList>
#include <QTableWidget>

namespace vlm {

// A read-only list of records or table rows (a log download): columns with their
// captions and widths, rows added as they arrive, grid lines, whole rows selected.
class ReportTable : public QTableWidget
{
    Q_OBJECT
public:
    ReportTable(const QStringList &captions, const QList<int> &widths, QWidget *parent);

    // Appends a row; the view follows new rows while it was scrolled to the end.
    void addRow(const QStringList &cells);
    void addRow(const Values &row);  // the values' texts, in order
    void clearRows();
    QStringList rowTexts(int row) const;
};

}  // namespace vlm
