/*
 * Turns value widgets into named readings, keeps them as time-stamped samples and draws them as a
 * line chart. fieldReadings yields name/value pairs that TrendData::add files under a series index
 * fixed by each name's first appearance. TrendPlot reads the samples through a pointer it does not
 * own, rounds the axis bounds in range() and places each reading through plotArea and map.
 * TrendDlg shows either the live data or a copy taken when paused, and folds frequent refresh
 * calls into one repaint per 250 ms.
 */
#include "widgets/trendplot.h"

#include "widgets/csvexport.h"

#include <QAbstractItemView>
#include <QDateTime>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QRegularExpression>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>
#include <limits>

namespace vlm {

// ---- data ---------------------------------------------------------------------------------

void TrendData::add(qint64 ms, const QList<Reading> &readings)
{
    Sample s;
    s.ms = ms;
    // One NaN per known series, so a series missing from this poll leaves a gap rather than
    // joining across it.
    s.values.fill(std::numeric_limits<double>::quiet_NaN(), m_names.size());
    for (const auto &[name, value] : readings) {
        qsizetype i = m_names.indexOf(name);
        // A new name takes the next index for as long as the data lives; once MaxSeries names
        // exist, further new names are dropped while known ones still record.
        if (i < 0) {
            if (m_names.size() >= MaxSeries)
                continue;
            m_names.append(name);
            // Grown in step with m_names so the new index is valid here; older samples stay
            // shorter, and every reader treats their missing tail as NaN.
            s.values.append(std::numeric_limits<double>::quiet_NaN());
            i = m_names.size() - 1;
        }
        s.values[i] = value;
    }
    // Empty values would read as a break, so a poll with no readings before any series exists adds
    // nothing.
    if (s.values.isEmpty())
        return;
    m_samples.push_back(std::move(s));
    // Breaks count toward MaxSamples too; the 3601st entry pushes out the oldest.
    while (m_samples.size() > MaxSamples)
        m_samples.pop_front();
}

void TrendData::addBreak()
{
    // A break reuses the last time stamp; none is added before the first sample, and a second
    // break in a row is not added.
    if (!m_samples.empty() && !m_samples.back().values.isEmpty())
        m_samples.push_back(Sample{m_samples.back().ms, {}});
}

void TrendData::clear()
{
    m_names.clear();
    m_samples.clear();
}

QList<QStringList> TrendData::csvRows() const
{
    QList<QStringList> rows;
    rows.append(QStringList{QObject::tr("时间")} + m_names);
    for (const Sample &s : m_samples) {
        // Breaks give no CSV row.
        if (s.values.isEmpty())
            continue;
        QStringList row{QDateTime::fromMSecsSinceEpoch(s.ms).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"))};
        for (int i = 0; i < m_names.size(); ++i) {
            // A series that appeared after this sample was taken has no value here, so its cell
            // stays empty, as a NaN's does.
            const double v = i < s.values.size() ? s.values[i] : std::nan("");
            row.append(std::isnan(v) ? QString() : QString::number(v, 'g', 10));
        }
        rows.append(row);
    }
    return rows;
}

// ---- readings of the value fields ---------------------------------------------------------

namespace {
// A number alone or followed by its unit ("23.5", "-3.2℃"); a date or a version is not.
bool parseReading(const QString &text, double *value)
{
    // Group 1 is the number; group 2 allows only characters that are not digits, spaces, dots,
    // colons, slashes or minus signs, so "-3.2℃" gives -3.2 while "12:30" and "1.2.3" fail to
    // match.
    static const QRegularExpression re(QStringLiteral(R"(^\s*([-+]?\d+(?:\.\d+)?)\s*([^\d\s.:/-]*)\s*$)"));
    const auto m = re.match(text);
    if (!m.hasMatch())
        return false;
    bool ok = false;
    *value = m.captured(1).toDouble(&ok);
    // A digit string long enough to overflow to infinity is rejected here.
    return ok && std::isfinite(*value);
}

QString labelText(const QWidget *w)
{
    auto *l = qobject_cast<const QLabel *>(w);
    // A widget that is not a label gives an empty text; one trailing ASCII or full-width colon is
    // removed, so "温度：" becomes "温度".
    return l ? l->text().trimmed().remove(QRegularExpression(QStringLiteral("[:：]$"))) : QString();
}

// The label left of a field in its grid (and the unit right of it), else its name.
QString fieldCaption(const QWidget *field)
{
    const QWidget *parent = field->parentWidget();
    // Only a grid layout set on the direct parent is searched; any other layout falls through to
    // the accessible or object name.
    auto *grid = parent ? qobject_cast<QGridLayout *>(parent->layout()) : nullptr;
    const int index = grid ? grid->indexOf(field) : -1;
    if (index >= 0) {
        int row, col, rowSpan, colSpan;
        grid->getItemPosition(index, &row, &col, &rowSpan, &colSpan);
        // The widget in the field's row at column c; a negative column, for a field in column 0,
        // gives none.
        const auto at = [&](int c) -> const QWidget * {
            QLayoutItem *item = c >= 0 ? grid->itemAtPosition(row, c) : nullptr;
            return item ? item->widget() : nullptr;
        };
        const QString name = labelText(at(col - 1));
        // The cell just past the field's span, e.g. a field at column 1 spanning two columns looks
        // at column 3.
        const QString unit = labelText(at(col + colSpan));
        // Without a name on the left the unit is dropped as well.
        if (!name.isEmpty())
            return unit.isEmpty() ? name : name + QStringLiteral(" (") + unit + u')';
    }
    if (!field->accessibleName().isEmpty())
        return field->accessibleName();
    // May be empty when the field has no name of any kind.
    return field->objectName();
}
}  // namespace

QList<TrendData::Reading> fieldReadings(const QWidget *field)
{
    QList<TrendData::Reading> out;
    double v = 0;
    // Line edits and labels give at most one reading each; a table gives one per numeric cell.
    if (auto *e = qobject_cast<const QLineEdit *>(field)) {
        if (parseReading(e->text(), &v))
            out.append({fieldCaption(field), v});
    } else if (auto *l = qobject_cast<const QLabel *>(field)) {
        if (parseReading(l->text(), &v))
            out.append({fieldCaption(field), v});
    } else if (auto *t = qobject_cast<const QTableView *>(field); t && t->model()) {
        const QAbstractItemModel *m = t->model();
        for (int r = 0; r < m->rowCount(); ++r) {
            const QString first = m->index(r, 0).data().toString().trimmed();
            double dummy;
            // A first cell that is empty or numeric is read as data; any other text names the row
            // instead.
            const bool firstIsName = !first.isEmpty() && !parseReading(first, &dummy);
            // A hidden row header contributes nothing, even when the model has one.
            QString rowName = t->verticalHeader()->isVisible() ? m->headerData(r, Qt::Vertical).toString().trimmed()
                                                               : QString();
            if (firstIsName)
                rowName = rowName.isEmpty() ? first : rowName + u' ' + first;
            if (rowName.isEmpty())
                rowName = QString::number(r + 1);
            for (int c = firstIsName ? 1 : 0; c < m->columnCount(); ++c) {
                if (!parseReading(m->index(r, c).data().toString(), &v))
                    continue;
                // E.g. a three-column row "区A" with 21.5 under "温度" gives "区A/温度"; a two-column
                // name/value list gives just "区A", and a table whose first column is numeric
                // always adds the heading.
                QString name = rowName;
                // A two-column list (a name and its value) needs no column heading.
                if (m->columnCount() > 2 || !firstIsName)
                    name += u'/' + m->headerData(c, Qt::Horizontal).toString().trimmed();
                out.append({name, v});
            }
        }
    }
    return out;
}

// ---- plot ---------------------------------------------------------------------------------

TrendPlot::TrendPlot(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("trendPlot"));
    setMinimumSize(360, 220);
    // draw fills its whole rect with white itself.
    setAutoFillBackground(false);
}

void TrendPlot::setData(const TrendData *data)
{
    // update only schedules a repaint; the data is read at paint time, so it must outlive this
    // use.
    m_data = data;
    update();
}

QColor TrendPlot::seriesColor(int series)
{
    static const QList<QColor> colors = {QColor(0, 90, 200),  QColor(220, 40, 40),  QColor(0, 150, 60),
                                         QColor(230, 130, 0), QColor(140, 60, 180), QColor(0, 160, 170),
                                         QColor(170, 110, 40), QColor(220, 60, 160)};
    // Eight colours in a cycle: series index 8 reuses the first.
    return colors[series % colors.size()];
}

QList<qint64> TrendPlot::timeMarks(qint64 t0, qint64 t1)
{
    // Step lengths in milliseconds, from one second to one day.
    static constexpr qint64 kSteps[] = {1000, 2000, 5000, 10000, 15000, 30000, 60000, 120000, 300000, 600000,
                                        900000, 1800000, 3600000, 7200000, 10800000, 21600000, 43200000, 86400000};
    QList<qint64> marks;
    if (t1 < t0)
        return marks;
    // Whole steps of the local clock: counted from local midnight's grid, not UTC's.
    const qint64 offset = qint64(QDateTime::fromMSecsSinceEpoch(t0).offsetFromUtc()) * 1000;
    for (qint64 step : kSteps) {
        // Rounds t0 up to the next whole step of local time: with a 5000 ms step, local 10:00:07
        // gives the first mark at 10:00:10. The offset is taken at t0.
        const qint64 first = (t0 + offset + step - 1) / step * step - offset;
        // Takes the first step for which a seventh mark (first + 6 steps) would fall past t1, so
        // at most six fit; e.g. a 20 s span starting on a whole 5 s fails with 1 s and 2 s and
        // gives five marks 5 s apart. The one-day step is taken regardless.
        if (first + 6 * step > t1 || step == kSteps[std::size(kSteps) - 1]) {
            for (qint64 t = first; t <= t1; t += step)
                marks.append(t);
            return marks;
        }
    }
    return marks;
}

TrendPlot::Range TrendPlot::range() const
{
    Range r;
    bool anyTime = false, anyValue = false;
    // Bounds over every non-break sample and every non-NaN value; with none, the Range defaults
    // stand.
    if (m_data)
        for (const TrendData::Sample &s : m_data->samples()) {
            if (s.values.isEmpty())
                continue;
            // The first sample sets both bounds; later ones widen them.
            r.t0 = anyTime ? std::min(r.t0, s.ms) : s.ms;
            r.t1 = anyTime ? std::max(r.t1, s.ms) : s.ms;
            anyTime = true;
            for (double v : s.values) {
                if (std::isnan(v))
                    continue;
                r.v0 = anyValue ? std::min(r.v0, v) : v;
                r.v1 = anyValue ? std::max(r.v1, v) : v;
                anyValue = true;
            }
        }
    r.timed = anyTime;
    // At least ten seconds across, and a flat line in the middle of a span of one.
    if (r.t1 - r.t0 < 10000)
        r.t1 = r.t0 + 10000;
    // A flat series, e.g. every reading 20, widens to 19.5..20.5; the default 0..1 is wide enough
    // and passes unchanged.
    if (r.v1 - r.v0 < 1e-9) {
        r.v0 -= 0.5;
        r.v1 += 0.5;
    }
    // Round steps: the bounds on whole steps of 1, 2 or 5 times a power of ten.
    const double raw = (r.v1 - r.v0) / 5;
    // Trace for readings 3 to 47: raw 8.8, mag 1, ratio 8.8 over 5 so step 10, and the bounds
    // round outward to 0 and 50.
    const double mag = std::pow(10.0, std::floor(std::log10(raw)));
    const double step = raw / mag <= 1 ? mag : raw / mag <= 2 ? 2 * mag : raw / mag <= 5 ? 5 * mag : 10 * mag;
    r.v0 = std::floor(r.v0 / step) * step;
    r.v1 = std::ceil(r.v1 / step) * step;
    r.step = step;
    return r;
}

QRect TrendPlot::plotArea(const QRect &rect) const
{
    const QFontMetrics fm = fontMetrics();
    const int left = fm.horizontalAdvance(QStringLiteral("-00000.00")) + 8;
    const int bottom = fm.height() * 2 + 6;
    // Four legend names per row, rounded up: five names take two rows.
    const int legendRows = m_data ? int((m_data->names().size() + 3) / 4) : 0;
    const int top = fm.height() / 2 + 4 + legendRows * (fm.height() + 2);
    // The left margin fits a value label as wide as "-00000.00"; the bottom holds the time and the
    // date under it.
    return rect.adjusted(left, top, -16, -bottom);
}

QPointF TrendPlot::pointAt(const QRect &rect, qint64 ms, double value) const
{
    // Recomputes area and range on every call.
    return map(plotArea(rect), range(), ms, value);
}

QPointF TrendPlot::map(const QRect &a, const Range &r, qint64 ms, double value)
{
    // x runs from t0 at the left edge to t1 at the last pixel column; y is flipped so v0 sits on
    // the bottom. range() keeps both divisors nonzero.
    const double x = a.left() + (a.width() - 1) * double(ms - r.t0) / double(r.t1 - r.t0);
    const double y = a.bottom() - (a.height() - 1) * (value - r.v0) / (r.v1 - r.v0);
    return {x, y};
}

void TrendPlot::draw(QPainter &p, const QRect &rect) const
{
    // Pen, brush, clip and render hint are all changed below; restore leaves the caller's painter
    // as it was given.
    p.save();
    p.fillRect(rect, Qt::white);
    const QRect a = plotArea(rect);
    const Range r = range();
    const QFontMetrics fm = p.fontMetrics();

    // Grid and value scale on the round steps.
    p.setPen(QColor(225, 225, 225));
    // Rounded so floating error in the division cannot lose the top line: 0..50 by 10 gives 5,
    // drawn as six lines.
    const int steps = int(std::lround((r.v1 - r.v0) / r.step));
    for (int i = 0; i <= steps; ++i) {
        const double v = r.v0 + r.step * i;
        const int y = int(std::lround(map(a, r, r.t0, v).y()));
        p.drawLine(a.left(), y, a.right(), y);
        p.setPen(Qt::black);
        const QString text = QString::number(v, 'g', 6);
        // Right-aligned in the left margin, centred on the grid line.
        p.drawText(QRect(rect.left(), y - fm.height() / 2, a.left() - rect.left() - 6, fm.height()),
                   Qt::AlignRight | Qt::AlignVCenter, text);
        p.setPen(QColor(225, 225, 225));
    }
    // Time scale: clock times at whole steps, with the date under the first; none before
    // the first reading (an axis from the epoch says nothing).
    const QList<qint64> marks = r.timed ? timeMarks(r.t0, r.t1) : QList<qint64>{};
    for (int i = 0; i < marks.size(); ++i) {
        const qint64 t = marks.at(i);
        const int x = int(std::lround(map(a, r, t, r.v0).x()));
        p.setPen(QColor(225, 225, 225));
        p.drawLine(x, a.top(), x, a.bottom());
        p.setPen(Qt::black);
        const QDateTime when = QDateTime::fromMSecsSinceEpoch(t);
        const QString text = when.toString(QStringLiteral("HH:mm:ss"));
        const int w = fm.horizontalAdvance(text);
        // Keeps a label at either edge wholly inside the rect.
        const int tx = std::clamp(x - w / 2, rect.left(), rect.right() - w);
        p.drawText(tx, a.bottom() + 4 + fm.ascent(), text);
        // The date is drawn only under the first mark.
        if (i == 0)
            p.drawText(tx, a.bottom() + 4 + fm.height() + fm.ascent(), when.toString(QStringLiteral("yyyy-MM-dd")));
    }
    p.setPen(Qt::black);
    // Shrunk by one so the right and bottom edges land inside the area.
    p.drawRect(a.adjusted(0, 0, -1, -1));

    if (m_data) {
        // Legend above the plot, four entries a row.
        const QStringList &names = m_data->names();
        // Four equal cells across the width right of the plot's left edge.
        const int cell = (rect.width() - a.left()) / 4;
        for (int i = 0; i < names.size(); ++i) {
            const int x = a.left() + (i % 4) * cell;
            // Rows step as plotArea reserved space for them.
            const int y = rect.top() + 2 + (i / 4) * (fm.height() + 2);
            p.fillRect(x, y + fm.height() / 2 - 2, 14, 4, seriesColor(i));
            p.setPen(Qt::black);
            p.drawText(QRect(x + 18, y, cell - 22, fm.height()), Qt::AlignLeft | Qt::AlignVCenter,
                       fm.elidedText(names[i], Qt::ElideRight, cell - 22));
        }
        // Keeps the wide strokes and the dots inside the frame.
        p.setClipRect(a);
        // More samples than pixels across: each pixel column keeps its lowest and highest
        // reading, which looks the same and draws in a bounded time.
        const bool dense = m_data->samples().size() > size_t(a.width());
        // Antialiasing is turned off for dense data, where lines are packed into pixel columns
        // anyway.
        p.setRenderHint(QPainter::Antialiasing, !dense);
        for (int s = 0; s < names.size(); ++s) {
            const QColor color = seriesColor(s);
            // One polyline per unbroken run: a NaN or a break starts a new one unless the current
            // one is still empty.
            QList<QPolygonF> lines(1);
            int dots = 0;
            for (const TrendData::Sample &sample : m_data->samples()) {
                // Samples from before this series appeared are shorter and read as NaN.
                const double v = s < sample.values.size() ? sample.values[s] : std::nan("");
                if (std::isnan(v)) {
                    if (!lines.last().isEmpty())
                        lines.append(QPolygonF());
                    continue;
                }
                const QPointF pt = map(a, r, sample.ms, v);
                QPolygonF &line = lines.last();
                // Counts every reading, including those merged into a column below.
                ++dots;
                // When the last two points of the run already share this pixel column, the new
                // point does not add a third; each column keeps at most two points per run.
                if (dense && line.size() >= 2 && std::floor(line[line.size() - 2].x()) == std::floor(pt.x())
                    && std::floor(line.last().x()) == std::floor(pt.x())) {
                    // The column's two points: its lowest and highest so far.
                    QPointF &lo = line[line.size() - 2].y() >= line.last().y() ? line[line.size() - 2] : line.last();
                    QPointF &hi = &lo == &line.last() ? line[line.size() - 2] : line.last();
                    if (pt.y() > lo.y())
                        lo = pt;
                    else if (pt.y() < hi.y())
                        hi = pt;
                    continue;
                }
                line.append(pt);
            }
            p.setPen(QPen(color, 1.5));
            p.setBrush(Qt::NoBrush);
            for (const QPolygonF &line : lines)
                p.drawPolyline(line);
            // Dots only while they stand apart.
            if (dots * 6 < a.width()) {
                // Dots appear only when there is less than one reading per six pixels, e.g. under
                // 100 readings on a 600-pixel plot.
                p.setPen(Qt::NoPen);
                p.setBrush(color);
                for (const QPolygonF &line : lines)
                    for (const QPointF &d : line)
                        p.drawEllipse(d, 3, 3);
            }
        }
    }
    p.restore();
}

void TrendPlot::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    // The same drawing code serves the screen here and any other painter a caller passes to draw.
    draw(p, rect());
}

// ---- window -------------------------------------------------------------------------------

TrendDlg::TrendDlg(QWidget *owner, const QString &title, const TrendData *live)
    : QDialog(owner, Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint
                         | Qt::WindowCloseButtonHint),
      m_live(live)
{
    setObjectName(QStringLiteral("trendDlg"));
    setWindowTitle(tr("趋势 - %1").arg(title));
    m_plot = new TrendPlot(this);
    // The dialog starts live; `live` is kept as a pointer and read on every paint, so it must
    // outlive the dialog.
    m_plot->setData(m_live);
    m_pause = new QPushButton(tr("暂停"), this);
    m_pause->setObjectName(QStringLiteral("trendPause"));
    // Off, so Enter in the dialog presses neither button.
    m_pause->setAutoDefault(false);
    auto *exportButton = new QPushButton(tr("导出CSV"), this);
    exportButton->setObjectName(QStringLiteral("trendExport"));
    exportButton->setAutoDefault(false);
    connect(m_pause, &QPushButton::clicked, this, [this] { setPaused(!m_paused); });
    connect(exportButton, &QPushButton::clicked, this, [this, title] {
        // Exports whatever is shown: the frozen copy while paused, the live data otherwise.
        exportCsv(this, shown().csvRows(), tr("趋势_%1").arg(title));
    });
    // A plot of many readings over many samples takes a while to draw: a fast poll
    // repaints it a few times a second, not at every reading.
    m_repaint = new QTimer(this);
    // Single shot and started only when idle: every refresh within 250 ms of the first leads to
    // one update.
    m_repaint->setSingleShot(true);
    m_repaint->setInterval(250);
    connect(m_repaint, &QTimer::timeout, m_plot, qOverload<>(&QWidget::update));
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_pause);
    buttons->addWidget(exportButton);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_plot, 1);
    layout->addLayout(buttons);
}

void TrendDlg::setPaused(bool paused)
{
    m_paused = paused;
    if (paused)
        m_frozen = *m_live;
    m_pause->setText(paused ? tr("继续") : tr("暂停"));
    // setData also schedules a repaint, so the switch shows without waiting for the next refresh.
    m_plot->setData(paused ? &m_frozen : m_live);
}

void TrendDlg::refresh()
{
    // Paused, nothing is repainted: the frozen copy does not change.
    if (!m_paused && !m_repaint->isActive())
        m_repaint->start();
}

}  // namespace vlm
