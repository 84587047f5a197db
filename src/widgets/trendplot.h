#pragma once
#include <QDialog>
#include <QList>
#include <QStringList>
#include <QWidget>

#include <deque>
#include <utility>

class QPushButton;
class QTimer;

namespace vlm {

// The readings of a polling panel over time, bounded: the oldest samples go first.
class TrendData
{
public:
    static constexpr int MaxSamples = 3600;
    static constexpr int MaxSeries = 64;

    struct Sample
    {
        qint64 ms = 0;          // wall-clock time, ms since the epoch
        QList<double> values;   // by series; NaN: no reading; empty: a break in the line
    };
    using Reading = std::pair<QString, double>;

    void add(qint64 ms, const QList<Reading> &readings);
    void addBreak();  // the next sample is not joined to the last one
    void clear();

    const QStringList &names() const { return m_names; }
    const std::deque<Sample> &samples() const { return m_samples; }
    bool isEmpty() const { return m_samples.empty(); }
    // A time column, then one column per series.
    QList<QStringList> csvRows() const;

private:
    QStringList m_names;
    std::deque<Sample> m_samples;
};

// The numeric readings a value field shows: a line edit's or label's number named after
// the label beside it (and its unit), a table's numeric cells named after their row and
// column.
QList<TrendData::Reading> fieldReadings(const QWidget *field);

// The plot: time across, values up, one coloured line with dots per series, a legend.
class TrendPlot : public QWidget
{
    Q_OBJECT
public:
    explicit TrendPlot(QWidget *parent = nullptr);

    void setData(const TrendData *data);  // not owned; nullptr draws the empty frame
    void draw(QPainter &painter, const QRect &rect) const;

    // Where a reading lands when the plot fills `rect` (the tests check the pixels there).
    QRect plotArea(const QRect &rect) const;
    QPointF pointAt(const QRect &rect, qint64 ms, double value) const;
    static QColor seriesColor(int series);
    // The time scale's marks between t0 and t1 (ms since the epoch): whole steps of local
    // clock time (1, 2, 5, 10, 15, 30 s, 1, 2, 5, 10, 15, 30 min, 1, 2, 3, 6, 12 h, 1 day),
    // the smallest that makes at most six.
    static QList<qint64> timeMarks(qint64 t0, qint64 t1);

    QSize sizeHint() const override { return {640, 360}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    struct Range
    {
        qint64 t0 = 0, t1 = 1;
        double v0 = 0, v1 = 1, step = 0.2;
        bool timed = false;  // any reading at all: without one there is no time to show
    };
    Range range() const;
    static QPointF map(const QRect &area, const Range &r, qint64 ms, double value);
    const TrendData *m_data = nullptr;
};

// The trend window of a panel: the plot of its readings, live or paused, and their export.
class TrendDlg : public QDialog
{
    Q_OBJECT
public:
    TrendDlg(QWidget *owner, const QString &title, const TrendData *live);

    void refresh();  // the live data changed
    bool isPaused() const { return m_paused; }
    void setPaused(bool paused);
    const TrendData &shown() const { return m_paused ? m_frozen : *m_live; }
    TrendPlot *plot() const { return m_plot; }

private:
    const TrendData *m_live;
    TrendData m_frozen;
    bool m_paused = false;
    TrendPlot *m_plot;
    QPushButton *m_pause;
    QTimer *m_repaint;
};

}  // namespace vlm
