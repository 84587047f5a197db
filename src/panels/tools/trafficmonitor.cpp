/*
 * Shows the traffic log's exchanges in a live list. A timer pulls entries newer than the last
 * serial seen, in batches, and TrafficLines stores them compactly and drops the oldest past the
 * kept limit. A port filter picks which kept entries the list view shows. Kept entries are
 * numbered from the window's opening and the filtered list holds those numbers, so trimming and
 * clearing only shift a base number. A line's text is built from a kept entry only when the view
 * asks for a row or the user saves, with the verdict translated on screen and as a fixed word in a
 * file.
 */
#include "panels/tools/trafficmonitor.h"

#include "widgets/prompt.h"

#include "devices/safefile.h"

#include <QAbstractListModel>
#include <QComboBox>
#include <QDateTime>
#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <deque>
#include <iterator>
#include <vector>

namespace vlm {

namespace {
// One kept exchange, as small as it can be: both frames in one allocation, the port as an
// index into the names seen, the note (rare) empty. A line's text is made when shown.
struct Kept
{
    qint64 msecs = 0;
    QByteArray bytes;  // sent, then received
    QString note;
    int baud = 0;
    // Where the sent frame ends inside bytes: the received frame is everything after it.
    quint16 sentBytes = 0;
    // An index into TrafficLines' list of port names, not the name itself.
    quint16 port = 0;
    Verdict verdict = Verdict::Silent;
};

// The verdict in the interface's language, padded so that the bytes after it line up.
QString shownVerdict(Verdict v)
{
    // In the order of Verdict.
    static const char *const words[] = {QT_TRANSLATE_NOOP("vlm::CTrafficMonitorDlg", "成功"),
                                        QT_TRANSLATE_NOOP("vlm::CTrafficMonitorDlg", "检验错"),
                                        QT_TRANSLATE_NOOP("vlm::CTrafficMonitorDlg", "应答不全"),
                                        QT_TRANSLATE_NOOP("vlm::CTrafficMonitorDlg", "无应答"),
                                        QT_TRANSLATE_NOOP("vlm::CTrafficMonitorDlg", "应答不符"),
                                        QT_TRANSLATE_NOOP("vlm::CTrafficMonitorDlg", "迟到")};
    // A Verdict added without a word here stops the build instead of reading past the table.
    static_assert(std::size(words) == size_t(Verdict::Late) + 1);
    // Made once: the language is chosen before any window. A Chinese word is padded with the
    // ideographic space, as wide as its characters.
    static const QStringList padded = [] {
        QStringList out;
        qsizetype width = 0;
        for (const char *w : words) {
            out << CTrafficMonitorDlg::tr(w);
            // The width is in characters: the length of the longest translated word.
            width = std::max(width, out.last().size());
        }
        for (QString &w : out)
            w = w.leftJustified(width, w.isEmpty() || w[0].unicode() < 0x2E80 ? u' ' : QChar(0x3000));
        return out;
    }();
    // Indexed by the enum's value, so the order of the words must match Verdict.
    return padded[qsizetype(v)];
}
}  // namespace

// The kept entries and, of them, the ones the port filter lets through.
class TrafficLines : public QAbstractListModel
{
public:
    using QAbstractListModel::QAbstractListModel;

    // A flat list: only the invisible root has rows, one for each entry the filter lets through.
    int rowCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : int(m_shown.size()); }
    QVariant data(const QModelIndex &index, int role) const override
    {
        if (role != Qt::DisplayRole || index.row() < 0 || index.row() >= int(m_shown.size()))
            return {};
        // m_shown holds entry numbers, and subtracting m_first gives the position in m_kept:
        // number 1005 with m_first 1000 is m_kept[5].
        return line(int(m_shown[size_t(index.row())] - m_first));
    }

    // The entry `i` of those kept (0: the oldest) as the monitor shows or saves it.
    QString line(int i, CTrafficMonitorDlg::For where = CTrafficMonitorDlg::For::Screen) const
    {
        const Kept &k = m_kept[size_t(i)];
        TrafficEntry e;
        e.msecs = k.msecs;
        e.port = m_ports.value(k.port);
        e.baud = k.baud;
        // Splitting at sentBytes undoes the concatenation done in add.
        e.sent = k.bytes.left(k.sentBytes);
        e.received = k.bytes.mid(k.sentBytes);
        e.verdict = k.verdict;
        e.note = k.note;
        return CTrafficMonitorDlg::lineFor(e, where);
    }
    QStringList shownLines(CTrafficMonitorDlg::For where) const
    {
        QStringList out;
        for (qint64 at : m_shown)
            out << line(int(at - m_first), where);
        return out;
    }
    int kept() const { return int(m_kept.size()); }

    void setFilter(const QString &port)
    {
        beginResetModel();
        // An empty port is the all-ports choice and lets every entry pass.
        m_filter = port.isEmpty() ? -1 : int(m_ports.indexOf(port));
        if (!port.isEmpty() && m_filter < 0)
            m_filter = portIndex(port);
        m_shown.clear();
        // Rebuilt from scratch under a model reset, since any row may appear or vanish.
        for (size_t i = 0; i < m_kept.size(); ++i)
            if (passes(m_kept[i]))
                m_shown.push_back(m_first + qint64(i));
        endResetModel();
    }

    void add(const QList<TrafficEntry> &batch, int keep)
    {
        // Numbers of the new entries that pass, collected so the view gets one insert for the
        // whole batch.
        std::vector<qint64> added;
        for (const TrafficEntry &e : batch) {
            Kept k;
            k.msecs = e.msecs;
            k.bytes = e.sent + e.received;
            k.sentBytes = quint16(std::min<qsizetype>(e.sent.size(), 0xFFFF));
            k.note = e.note;
            k.baud = e.baud;
            k.port = quint16(portIndex(e.port));
            k.verdict = e.verdict;
            if (passes(k))
                added.push_back(m_first + qint64(m_kept.size()));
            m_kept.push_back(std::move(k));
        }
        if (!added.empty()) {
            // Rows are appended before trimming, so a view first sees the new rows and then the
            // removal of old ones from the top.
            beginInsertRows({}, int(m_shown.size()), int(m_shown.size() + added.size()) - 1);
            m_shown.insert(m_shown.end(), added.begin(), added.end());
            endInsertRows();
        }
        // The oldest go first.
        const size_t over = m_kept.size() > size_t(keep) ? m_kept.size() - size_t(keep) : 0;
        if (over == 0)
            return;
        // With keep 5, 4 entries kept and a batch of 3 make 7, so over is 2: two entries go and
        // m_first moves from 0 to 2.
        m_kept.erase(m_kept.begin(), m_kept.begin() + qsizetype(over));
        m_first += qint64(over);
        size_t gone = 0;
        // m_shown is in rising order, so the numbers below the new m_first all sit at its front.
        while (gone < m_shown.size() && m_shown[gone] < m_first)
            ++gone;
        if (gone > 0) {
            beginRemoveRows({}, 0, int(gone) - 1);
            m_shown.erase(m_shown.begin(), m_shown.begin() + qsizetype(gone));
            endRemoveRows();
        }
    }

    void clear()
    {
        beginResetModel();
        // m_first moves past the cleared entries, so numbers given later never repeat earlier
        // ones.
        m_first += qint64(m_kept.size());
        m_kept.clear();
        m_shown.clear();
        endResetModel();
    }

    const QStringList &ports() const { return m_ports; }

private:
    // A filter of -1 means no filter.
    bool passes(const Kept &k) const { return m_filter < 0 || k.port == m_filter; }
    // Returns the port's index, appending the name the first time it is seen. Names are never
    // removed, so the indices stored in Kept stay valid.
    int portIndex(const QString &port)
    {
        qsizetype i = m_ports.indexOf(port);
        if (i < 0) {
            m_ports.append(port);
            i = m_ports.size() - 1;
        }
        return int(i);
    }

    std::deque<Kept> m_kept;
    qint64 m_first = 0;          // the number of the oldest kept entry, counted since the window opened
    std::deque<qint64> m_shown;  // the numbers of the entries the filter lets through
    QStringList m_ports;
    int m_filter = -1;
};

CTrafficMonitorDlg::CTrafficMonitorDlg(QWidget *owner) : QDialog(owner)
{
    setObjectName(QStringLiteral("trafficMonitor"));
    setWindowTitle(tr("通讯监视"));
    // Closing deletes the window, and the destructor then calls unlisten to match the listen made
    // below.
    setAttribute(Qt::WA_DeleteOnClose);

    m_portFilter = new QComboBox(this);
    m_portFilter->setObjectName(QStringLiteral("portFilter"));
    // The all-ports item carries an empty string as data, which setFilter reads as no filter.
    m_portFilter->addItem(tr("全部端口"), QString());
    m_portFilter->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    connect(m_portFilter, &QComboBox::currentIndexChanged, this, &CTrafficMonitorDlg::refilter);

    m_pause = new QPushButton(tr("暂停"), this);
    m_pause->setObjectName(QStringLiteral("pause"));
    connect(m_pause, &QPushButton::clicked, this, [this] { setPaused(!m_paused); });
    auto *clear = new QPushButton(tr("清除"), this);
    clear->setObjectName(QStringLiteral("clear"));
    connect(clear, &QPushButton::clicked, this, &CTrafficMonitorDlg::clearAll);
    auto *save = new QPushButton(tr("保存..."), this);
    save->setObjectName(QStringLiteral("save"));
    connect(save, &QPushButton::clicked, this, &CTrafficMonitorDlg::saveAs);

    m_counts = new QLabel(this);
    m_counts->setObjectName(QStringLiteral("counts"));

    m_lines = new TrafficLines(this);
    m_view = new QListView(this);
    m_view->setObjectName(QStringLiteral("trafficView"));
    m_view->setModel(m_lines);
    m_view->setUniformItemSizes(true);  // no line is measured but the first
    m_view->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_view->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    QFont mono(QStringLiteral("monospace"));
    mono.setStyleHint(QFont::TypeWriter);
    m_view->setFont(mono);
    m_view->setMinimumSize(900, 360);

    auto *bar = new QHBoxLayout;
    bar->addWidget(new QLabel(tr("端口:"), this));
    bar->addWidget(m_portFilter);
    bar->addWidget(m_pause);
    bar->addWidget(clear);
    bar->addWidget(save);
    bar->addStretch();
    bar->addWidget(m_counts);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(bar);
    layout->addWidget(m_view);

    // Only what happens from now on.
    trafficlog::listen();
    // Entries up to this serial are skipped, because takeNew asks only for later ones.
    m_lastSerial = trafficlog::lastSerial();
    m_timer = new QTimer(this);
    m_timer->setInterval(kTickMs);
    connect(m_timer, &QTimer::timeout, this, &CTrafficMonitorDlg::takeNew);
    m_timer->start();
    showCounts();
}

CTrafficMonitorDlg::~CTrafficMonitorDlg() { trafficlog::unlisten(); }

QString CTrafficMonitorDlg::lineFor(const TrafficEntry &e, For where)
{
    // The verdict before the bytes, so that a long reply never pushes it out of sight.
    QString line = QStringLiteral("%1  %2  %3  %4  > %5  < %6")
                       .arg(QDateTime::fromMSecsSinceEpoch(e.msecs).toString(QStringLiteral("HH:mm:ss.zzz")), e.port)
                       .arg(e.baud)
                       .arg(where == For::File ? QString::fromLatin1(verdictWord(e.verdict)).leftJustified(11)
                                               : shownVerdict(e.verdict))
                       .arg(QString::fromLatin1(e.sent.toHex(' ')),
                            e.received.isEmpty() ? QStringLiteral("-") : QString::fromLatin1(e.received.toHex(' ')));
    if (!e.note.isEmpty())
        line += QStringLiteral("  (") + e.note + u')';
    return line;
}

void CTrafficMonitorDlg::takeNew()
{
    // While paused nothing is taken and m_lastSerial stays put, so resuming picks up what came in
    // meanwhile, at most kBatch entries a tick.
    if (m_paused)
        return;
    qint64 missed = 0;
    const QList<TrafficEntry> batch = trafficlog::since(m_lastSerial, kBatch, &missed);
    // The missed count reported by since is added up over all ticks and shown after the kept
    // count.
    m_missed += missed;
    if (batch.isEmpty()) {
        if (missed)
            showCounts();
        return;
    }
    // The next call starts after the last entry taken here.
    m_lastSerial = batch.last().serial;
    // Each port appears in the filter box once, with its name as the item's data.
    for (const TrafficEntry &e : batch)
        if (m_portFilter->findData(e.port) < 0)
            m_portFilter->addItem(e.port, e.port);
    // Follow the newest lines unless the user has scrolled back to read.
    QScrollBar *bar = m_view->verticalScrollBar();
    // Read before add, which grows the maximum. Only a view already at the end follows the new
    // lines; otherwise the scroll position is kept.
    const bool atEnd = bar->value() >= bar->maximum();
    m_lines->add(batch, kKept);
    if (atEnd)
        m_view->scrollToBottom();
    showCounts();
}

QStringList CTrafficMonitorDlg::shownLines() const { return m_lines->shownLines(For::Screen); }

QStringList CTrafficMonitorDlg::savedLines() const { return m_lines->shownLines(For::File); }

int CTrafficMonitorDlg::entriesKept() const { return m_lines->kept(); }

void CTrafficMonitorDlg::refilter() { m_lines->setFilter(m_portFilter->currentData().toString()); }

void CTrafficMonitorDlg::setPaused(bool paused)
{
    m_paused = paused;
    m_pause->setText(paused ? tr("继续") : tr("暂停"));
    // Resuming takes new entries at once instead of waiting for the next tick.
    if (!paused)
        takeNew();
}

void CTrafficMonitorDlg::clearAll()
{
    m_lines->clear();
    m_missed = 0;
    // What came in while paused goes too: clear means from now on.
    m_lastSerial = trafficlog::lastSerial();
    showCounts();
}

void CTrafficMonitorDlg::showCounts()
{
    // The count covers all kept entries, whatever the filter shows.
    QString text = tr("%1 条").arg(m_lines->kept());
    if (m_missed > 0)
        text += tr("，漏记 %1 条").arg(m_missed);
    m_counts->setText(text);
}

QString CTrafficMonitorDlg::saveTo(const QString &path) const
{
    const QStringList lines = savedLines();
    QByteArray text = lines.join(QLatin1Char('\n')).toUtf8();
    // A trailing newline ends the last line; with no lines the file is empty.
    if (!lines.isEmpty())
        text.append('\n');
    // Empty on success, otherwise the message that saveAs shows.
    return saveFileBytes(path, text) ? QString() : tr("无法写入文件 %1").arg(path);
}

void CTrafficMonitorDlg::saveAs()
{
    const QString path = Prompt::instance().saveFileName(this, FileKind::TrafficLog, tr("保存通讯记录"),
                                                         tr("文本文件 (*.txt)"),
                                                         QStringLiteral("traffic.txt"));
    // An empty path is taken as no choice, and nothing is written.
    if (path.isEmpty())
        return;
    const QString why = saveTo(path);
    if (!why.isEmpty())
        showMessage(this, why);
}

}  // namespace vlm
