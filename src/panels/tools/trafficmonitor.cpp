#include "panels/tools/trafficmonitor.h"

#include "widgets/prompt.h"

#include "devices/safefile.h"

#include <QComboBox>
#include <QDateTime>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace vlm {

CTrafficMonitorDlg::CTrafficMonitorDlg(QWidget *owner) : QDialog(owner)
{
    setObjectName(QStringLiteral("trafficMonitor"));
    setWindowTitle(tr("通讯监视"));
    setAttribute(Qt::WA_DeleteOnClose);

    m_portFilter = new QComboBox(this);
    m_portFilter->setObjectName(QStringLiteral("portFilter"));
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

    m_view = new QPlainTextEdit(this);
    m_view->setObjectName(QStringLiteral("trafficView"));
    m_view->setReadOnly(true);
    m_view->setLineWrapMode(QPlainTextEdit::NoWrap);
    m_view->setMaximumBlockCount(kKept);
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
    m_lastSerial = trafficlog::lastSerial();
    m_timer = new QTimer(this);
    m_timer->setInterval(kTickMs);
    connect(m_timer, &QTimer::timeout, this, &CTrafficMonitorDlg::takeNew);
    m_timer->start();
    showCounts();
}

CTrafficMonitorDlg::~CTrafficMonitorDlg() { trafficlog::unlisten(); }

QString CTrafficMonitorDlg::lineFor(const TrafficEntry &e)
{
    // The verdict before the bytes, so that a long reply never pushes it out of sight.
    QString line = QStringLiteral("%1  %2  %3  %4  > %5  < %6")
                       .arg(QDateTime::fromMSecsSinceEpoch(e.msecs).toString(QStringLiteral("HH:mm:ss.zzz")), e.port)
                       .arg(e.baud)
                       .arg(QString::fromLatin1(verdictWord(e.verdict)), -11)
                       .arg(QString::fromLatin1(e.sent.toHex(' ')),
                            e.received.isEmpty() ? QStringLiteral("-") : QString::fromLatin1(e.received.toHex(' ')));
    if (!e.note.isEmpty())
        line += QStringLiteral("  (") + e.note + u')';
    return line;
}

bool CTrafficMonitorDlg::passes(const TrafficEntry &e) const
{
    const QString port = m_portFilter->currentData().toString();
    return port.isEmpty() || e.port == port;
}

void CTrafficMonitorDlg::takeNew()
{
    if (m_paused)
        return;
    qint64 missed = 0;
    const QList<TrafficEntry> batch = trafficlog::since(m_lastSerial, kBatch, &missed);
    m_missed += missed;
    if (batch.isEmpty()) {
        if (missed)
            showCounts();
        return;
    }
    m_lastSerial = batch.last().serial;
    QStringList lines;
    for (const TrafficEntry &e : batch) {
        if (m_portFilter->findData(e.port) < 0)
            m_portFilter->addItem(e.port, e.port);
        if (passes(e))
            lines << lineFor(e);
        m_entries.push_back(e);
    }
    while (m_entries.size() > size_t(kKept))
        m_entries.pop_front();
    // One append for the whole batch: the view lays out once.
    if (!lines.isEmpty())
        m_view->appendPlainText(lines.join(QLatin1Char('\n')));
    showCounts();
}

QStringList CTrafficMonitorDlg::shownLines() const
{
    const QString text = m_view->toPlainText();
    return text.isEmpty() ? QStringList() : text.split(QLatin1Char('\n'));
}

void CTrafficMonitorDlg::refilter()
{
    QStringList lines;
    for (const TrafficEntry &e : m_entries)
        if (passes(e))
            lines << lineFor(e);
    m_view->setPlainText(lines.join(QLatin1Char('\n')));
}

void CTrafficMonitorDlg::setPaused(bool paused)
{
    m_paused = paused;
    m_pause->setText(paused ? tr("继续") : tr("暂停"));
    if (!paused)
        takeNew();
}

void CTrafficMonitorDlg::clearAll()
{
    m_entries.clear();
    m_missed = 0;
    // What came in while paused goes too: clear means from now on.
    m_lastSerial = trafficlog::lastSerial();
    m_view->clear();
    showCounts();
}

void CTrafficMonitorDlg::showCounts()
{
    QString text = tr("%1 条").arg(m_entries.size());
    if (m_missed > 0)
        text += tr("，漏记 %1 条").arg(m_missed);
    m_counts->setText(text);
}

QString CTrafficMonitorDlg::saveTo(const QString &path) const
{
    QByteArray text = m_view->toPlainText().toUtf8();
    if (!text.isEmpty())
        text.append('\n');
    return saveFileBytes(path, text) ? QString() : tr("无法写入文件 %1").arg(path);
}

void CTrafficMonitorDlg::saveAs()
{
    const QString path = Prompt::instance().saveFileName(this, tr("保存通讯记录"), tr("文本文件 (*.txt)"),
                                                         QStringLiteral("traffic.txt"));
    if (path.isEmpty())
        return;
    const QString why = saveTo(path);
    if (!why.isEmpty())
        showMessage(this, why);
}

}  // namespace vlm
