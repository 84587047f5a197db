#pragma once
#include "widgets/trendplot.h"

#include <QList>
#include <QPointer>
#include <QString>

class QWidget;

namespace vlm {

// The fields that show readings: greyed while the last read failed to refresh them, and
// recorded into the panel's trend at each good read, with the window that plots it.
class PanelValues
{
public:
    explicit PanelValues(QWidget *window) : m_window(window) {}

    // A field that shows a reading, wide enough for `longest`; it goes into the trend too.
    void addValueField(QWidget *field, const QString &longest = {});
    // A field whose numbers go into the trend without being a value field.
    void addTrendField(QWidget *field) { m_trendFields.append(field); }
    void setStale(bool stale);

    // The fields' numbers as one sample, now.
    void record();
    // The next sample is not joined to the last (a new run of polling).
    void addBreak() { m_trend.addBreak(); }
    const TrendData &trend() const { return m_trend; }
    TrendDlg *showTrend(const QString &title);
    void closeTrend();

private:
    QWidget *m_window;
    QList<QWidget *> m_valueFields;
    QList<QWidget *> m_trendFields;
    TrendData m_trend;
    QPointer<TrendDlg> m_trendDlg;
};

}  // namespace vlm
