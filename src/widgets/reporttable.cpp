/*
 * Builds a read-only table whose rows are appended one at a time. Both addRow overloads end in the
 * string-list one, which inserts at the bottom and scrolls to the end only when the view was
 * already there before the row was added. Cells past the column count are dropped, and rowTexts
 * gives an empty string for any cell never set.
 */
#include "widgets/reporttable.h"

#include <QHeaderView>
#include <QScrollBar>

namespace vlm {

ReportTable::ReportTable(const QStringList &captions, const QList<int> &widths, QWidget *parent)
    : QTableWidget(0, int(captions.size()), parent)
{
    setHorizontalHeaderLabels(captions);
    horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    horizontalHeader()->setStretchLastSection(true);
    verticalHeader()->setVisible(false);
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 4);
    // Extra widths or extra captions are ignored; columns without a width keep the default one.
    for (int i = 0; i < widths.size() && i < captions.size(); ++i)
        setColumnWidth(i, widths[i]);
    setShowGrid(true);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setWordWrap(false);
}

void ReportTable::addRow(const QStringList &cells)
{
    QScrollBar *bar = verticalScrollBar();
    // Read before the insert: the new row raises the maximum, so checking afterwards would always
    // find the view short of the end.
    const bool atEnd = bar->value() >= bar->maximum();
    const int row = rowCount();
    insertRow(row);
    for (int c = 0; c < cells.size() && c < columnCount(); ++c)
        setItem(row, c, new QTableWidgetItem(cells[c]));
    if (atEnd)
        scrollToBottom();
}

void ReportTable::addRow(const Values &row)
{
    QStringList cells;
    // Only the texts are kept, in the values' order; the keys decide nothing about the column.
    for (const auto &kv : row)
        cells.append(kv.second);
    addRow(cells);
}

void ReportTable::clearRows() { setRowCount(0); }

QStringList ReportTable::rowTexts(int row) const
{
    QStringList out;
    for (int c = 0; c < columnCount(); ++c) {
        const QTableWidgetItem *i = item(row, c);
        out.append(i ? i->text() : QString());
    }
    return out;
}

}  // namespace vlm
