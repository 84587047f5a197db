/*
 * Keeps the panel's reading fields and its trend together. Value fields are marked stale and
 * disabled after a failed read, and each record() gathers every trend field's numbers into one
 * timestamped sample. The trend window is created on the first showTrend and deleted when it
 * closes; the QPointer then reads null, so the next showTrend makes a new one.
 */
#include "panels/panelvalues.h"

#include <QDateTime>
#include <QWidget>

namespace vlm {

void PanelValues::addValueField(QWidget *field, const QString &longest)
{
    m_valueFields.append(field);
    // Every value field is a trend field as well.
    m_trendFields.append(field);
    if (!longest.isEmpty()) {
        // Room for the text plus the frame and margins of a line edit.
        const int text = field->fontMetrics().horizontalAdvance(longest + QStringLiteral("00"));
        field->setMinimumWidth(text);
    }
}

void PanelValues::setStale(bool stale)
{
    for (QWidget *w : m_valueFields) {
        // A dynamic property that a style sheet can match, set alongside disabling the field.
        w->setProperty("stale", stale);
        w->setEnabled(!stale);
    }
}

void PanelValues::record()
{
    QList<TrendData::Reading> readings;
    for (QWidget *f : m_trendFields)
        readings += fieldReadings(f);
    // With no numbers at all, no sample is added.
    if (readings.isEmpty())
        return;
    m_trend.add(QDateTime::currentMSecsSinceEpoch(), readings);
    if (m_trendDlg)
        m_trendDlg->refresh();
}

TrendDlg *PanelValues::showTrend(const QString &title)
{
    if (!m_trendDlg) {
        m_trendDlg = new TrendDlg(m_window, title, &m_trend);
        // Deleted when closed; m_trendDlg then reads null.
        m_trendDlg->setAttribute(Qt::WA_DeleteOnClose);
    }
    m_trendDlg->show();
    m_trendDlg->raise();
    m_trendDlg->activateWindow();
    return m_trendDlg;
}

void PanelValues::closeTrend()
{
    if (m_trendDlg)
        m_trendDlg->close();
}

}  // namespace vlm
