/*
 * Builds the form groups that every device panel shares (link fields, baud search, new address and
 * baud, continuous reading) and hands each group's controls to the part that runs it: the link
 * part in m_core, the search part, the polling part. A derived panel calls the builders while it
 * builds its form. On the first show, the remembered link settings are filled in and the CSV
 * exports are installed. Closing by the close box or Esc goes through shutDown(), which saves
 * those settings and stops the trend, polling, jobs and search before the panel is deleted.
 */
#include "panels/devicepanel.h"

#include "link/portlist.h"
#include "widgets/csvexport.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QProgressBar>

#include <algorithm>

namespace vlm {

// Only the probe and the progress wording come from the model. The other texts are fixed, and the
// found text takes the baud rate first and then the address as its two %d values.
SearchSetup standardSearch(const QList<int> &rates, const SearchSpec &search)
{
    SearchSetup setup;
    setup.rates = rates;
    setup.hint = DevicePanel::tr("请设置波特率搜索范围");
    setup.idleCaption = DevicePanel::tr("搜索通讯参数");
    setup.progressFormat = search.progress;
    setup.foundFormat = DevicePanel::tr("搜索到的参数为:波特率%d地址%d");
    setup.notFoundStatus = DevicePanel::tr("未搜索到通讯参数");
    setup.probe = search.probe;
    return setup;
}

DevicePanel::DevicePanel(QWidget *owner, const QString &title)
    // A dialog-type window stays above its owner (transient for it) yet has its own
    // minimise button and task-bar presence.
    : QDialog(owner, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint
                         | Qt::WindowCloseButtonHint),
      m_core(this),
      m_values(this),
      m_polling(m_core, m_values),
      m_searchPart(m_core, [this](int baud, int address) { onSearchFound(baud, address); }),
      m_jobs(m_core)
{
    setWindowTitle(title);
    // With WA_DeleteOnClose an accepted close also deletes the panel, so shutDown() must have
    // released the port and stopped every timer before then.
    setAttribute(Qt::WA_DeleteOnClose);
}

DevicePanel::~DevicePanel() = default;

// ---- fields ---------------------------------------------------------------------------

void DevicePanel::setStatus(const QString &text)
{
    // m_status exists only once makeSearchGroup() has run; a panel without a search group ignores
    // status text.
    if (m_status)
        m_status->setText(text);
}

// ---- form builders ----------------------------------------------------------------------

static QLabel *label(const QString &text, QWidget *parent)
{
    return new QLabel(text, parent);
}

QPushButton *DevicePanel::makeButton(int id, const QString &caption)
{
    auto *b = new QPushButton(caption, this);
    b->setObjectName(idText(id));
    b->setAutoDefault(false);  // Enter in a field must not press a button or close the panel
    // A crowded row must not squeeze a caption until it is cut.
    b->setMinimumWidth(b->sizeHint().width());
    return b;
}

QPushButton *DevicePanel::makeOperationButton(int id, const QString &caption)
{
    QPushButton *b = makeButton(id, caption);
    addOperationButton(b);
    return b;
}

QStringList DevicePanel::baudTexts(const QList<int> &rates)
{
    // For example, {9600, 115200} gives "9600" and "115200", in the same order, so a list index
    // matches the rate's index.
    QStringList out;
    for (int r : rates)
        out.append(QString::number(r));
    return out;
}

QGroupBox *DevicePanel::makeLinkGroup(const QStringList &rates, int baudIndex, const QString &address,
                                      bool withAddress)
{
    auto *box = new QGroupBox(this);
    auto *grid = new QGridLayout(box);
    m_port = new QComboBox(box);
    m_port->setObjectName(idText(m_ids.port));
    // Editable with NoInsert: a port path typed by hand can be used without being added to the
    // list. Each item shows its label and keeps the path as its data.
    m_port->setEditable(true);
    m_port->setInsertPolicy(QComboBox::NoInsert);
    for (const PortChoice &c : portChoices())
        m_port->addItem(c.label, c.path);
    m_port->setMinimumContentsLength(14);
    m_port->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    // A longer name than the field was made for (the demo bus behind a TCP line) widens it.
    int widest = 0;
    // For example, if the widest item is 200 px and the size hint is 180 px, the minimum width
    // becomes 230 px; the 30 px leaves room for the arrow and frame.
    for (int i = 0; i < m_port->count(); ++i)
        widest = std::max(widest, m_port->fontMetrics().horizontalAdvance(m_port->itemText(i)));
    if (widest + 30 > m_port->sizeHint().width())
        m_port->setMinimumWidth(widest + 30);
    if (m_port->count() > 0)
        m_port->setCurrentIndex(0);
    m_baud = new QComboBox(box);
    m_baud->setObjectName(idText(m_ids.baud));
    m_baud->addItems(rates);
    m_baud->setCurrentIndex(baudIndex);
    grid->addWidget(label(m_ids.portLabel.isEmpty() ? tr("串口号：") : m_ids.portLabel, box), 0, 0);
    grid->addWidget(m_port, 0, 1);
    grid->addWidget(label(tr("波特率："), box), 1, 0);
    grid->addWidget(m_baud, 1, 1);
    // Without an address, m_address stays null, and the link part is attached with no address
    // field.
    if (withAddress) {
        m_address = new QLineEdit(address, box);
        m_address->setObjectName(idText(m_ids.address));
        grid->addWidget(label(tr("地址："), box), 2, 0);
        grid->addWidget(m_address, 2, 1);
    }
    // Behind a device server a reply may come in pieces: how long it may pause is the
    // line's own, shown only for a tcp:// line.
    auto *gapLabel = label(tr("字节间隔："), box);
    auto *gap = new QSpinBox(box);
    gap->setObjectName(QStringLiteral("replyGap"));
    // The pause a reply may make between bytes is limited to 10–5000 ms.
    gap->setRange(10, 5000);
    gap->setSuffix(QStringLiteral(" ms"));
    grid->addWidget(gapLabel, 3, 0);
    grid->addWidget(gap, 3, 1);
    // This runs only after every field exists, because the link part reads and restores them from
    // here on.
    m_core.link.attach(m_port, m_baud, m_address);
    m_core.link.attachGap(gapLabel, gap);
    return box;
}

QGroupBox *DevicePanel::makeSearchGroup(const SearchSetup &setup)
{
    auto *box = new QGroupBox(this);
    auto *grid = new QGridLayout(box);
    grid->addWidget(label(setup.hint, box), 0, 0, 1, 4);
    // Four rate boxes go in each row, from row 1. For six rates, rate 5 goes to row 2, column 1,
    // and the button row is 2 + 5/4 = 3. With no rates, (0 − 1)/4 truncates to 0 and the button
    // sits in row 2.
    for (int i = 0; i < setup.rates.size(); ++i) {
        auto *c = new QCheckBox(QString::number(setup.rates[i]), box);
        // Box i takes id FirstRateBox + i, so the third box is 1104.
        c->setObjectName(idText(ids::FirstRateBox + i));
        c->setChecked(true);
        m_rateBoxes.append(c);
        grid->addWidget(c, 1 + i / 4, i % 4);
    }
    const int row = 2 + (int(setup.rates.size()) - 1) / 4;
    m_searchButton = makeButton(ids::Search, setup.idleCaption);
    connect(m_searchButton, &QPushButton::clicked, this, &DevicePanel::toggleSearch);
    m_status = new QLabel(tr("搜索结果"), box);
    m_status->setObjectName(idText(ids::Status));
    m_status->setStyleSheet(QStringLiteral("color: rgb(255, 0, 0);"));
    // The label is sized for the longest found text (rate 115200, address 255), so that the line
    // does not change width when a result arrives.
    m_status->setMinimumWidth(m_status->fontMetrics().horizontalAdvance(tr("搜索到的参数为:波特率115200地址255")));
    m_searchProgress = new QProgressBar(box);
    m_searchProgress->setObjectName(QStringLiteral("searchProgress"));
    // A range of 0–1 with value 0 shows an empty bar before any search has run.
    m_searchProgress->setRange(0, 1);
    m_searchProgress->setValue(0);
    m_searchProgress->setTextVisible(false);
    m_searchProgress->setMaximumHeight(m_searchProgress->fontMetrics().height());
    m_searchTimeLeft = new QLabel(box);
    m_searchTimeLeft->setObjectName(QStringLiteral("searchTimeLeft"));
    grid->addWidget(m_searchButton, row, 0, 1, 2);
    grid->addWidget(m_searchTimeLeft, row, 2, 1, 2);
    grid->addWidget(m_status, row + 1, 0, 1, 4);
    grid->addWidget(m_searchProgress, row + 2, 0, 1, 4);
    // The search button is held back with the operation buttons, so a search cannot start while
    // something else uses the port.
    m_core.buttons.add(m_searchButton);
    m_searchPart.attach(setup, {m_searchButton, m_rateBoxes, m_status, m_searchProgress, m_searchTimeLeft});
    return box;
}

QGroupBox *DevicePanel::makeSetGroup(const QStringList &rates, const QString &newAddress, int newBaudIndex)
{
    auto *box = new QGroupBox(this);
    auto *grid = new QGridLayout(box);
    m_newAddress = new QLineEdit(newAddress, box);
    m_newAddress->setObjectName(idText(m_ids.newAddress));
    m_setAddress = makeButton(m_ids.setAddress, tr("设置"));
    m_newBaud = new QComboBox(box);
    m_newBaud->setObjectName(idText(m_ids.newBaud));
    m_newBaud->addItems(rates);
    m_newBaud->setCurrentIndex(newBaudIndex);
    m_setBaud = makeButton(m_ids.setBaud, tr("设置"));
    grid->addWidget(label(tr("地址："), box), 0, 0);
    grid->addWidget(m_newAddress, 0, 1);
    grid->addWidget(m_setAddress, 0, 2);
    grid->addWidget(label(tr("波特率："), box), 1, 0);
    grid->addWidget(m_newBaud, 1, 1);
    grid->addWidget(m_setBaud, 1, 2);
    addOperationButton(m_setAddress);
    addOperationButton(m_setBaud);
    return box;
}

QGroupBox *DevicePanel::makePollGroup(const QString &period, QPushButton *extraButton, QPushButton *pollButton)
{
    auto *box = new QGroupBox(this);
    auto *grid = new QGridLayout(box);
    m_period = new QLineEdit(period, box);
    m_period->setObjectName(idText(m_ids.period));
    m_good = new QLabel(QStringLiteral("0"), box);
    m_good->setObjectName(idText(m_ids.good));
    m_failed = new QLabel(QStringLiteral("0"), box);
    m_failed->setObjectName(idText(m_ids.failed));
    // Both counts start at "0". They are wide enough for seven digits and right-aligned, so the
    // digits stay in place as the counts grow.
    for (QLabel *l : {m_good, m_failed}) {
        l->setMinimumWidth(l->fontMetrics().horizontalAdvance(QStringLiteral("0000000")));
        l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    }
    grid->addWidget(label(tr("采集周期："), box), 0, 0);
    grid->addWidget(m_period, 0, 1);
    grid->addWidget(label(tr("ms"), box), 0, 2);
    grid->addWidget(label(tr("成功："), box), 1, 0);
    grid->addWidget(m_good, 1, 1);
    grid->addWidget(label(tr("次"), box), 1, 2);
    grid->addWidget(label(tr("失败："), box), 2, 0);
    grid->addWidget(m_failed, 2, 1);
    grid->addWidget(label(tr("次"), box), 2, 2);
    m_lineState = new QLabel(box);
    m_lineState->setObjectName(QStringLiteral("lineState"));
    m_lineState->setStyleSheet(QStringLiteral("color: rgb(255, 0, 0);"));
    // Hidden until the polling part has something to say about the port.
    m_lineState->setVisible(false);
    grid->addWidget(m_lineState, 3, 0, 1, 3);
    int row = 4;
    m_trendButton = new QPushButton(tr("趋势"), box);
    m_trendButton->setObjectName(QStringLiteral("trend"));
    m_trendButton->setAutoDefault(false);
    connect(m_trendButton, &QPushButton::clicked, this, &DevicePanel::showTrend);
    // The buttons are stacked from row 4 in this order: the extra button, the trend button, the
    // poll button. A null button is skipped without leaving an empty row. setParent moves each
    // given button into the box.
    for (QPushButton *b : {extraButton, m_trendButton, pollButton}) {
        if (b) {
            b->setParent(box);
            grid->addWidget(b, row++, 0, 1, 3);
        }
    }
    m_polling.attach({m_period, m_good, m_failed, m_lineState});
    m_core.link.attachPeriod(m_period);
    return box;
}

// ---- remembered settings ----------------------------------------------------------------------

QString DevicePanel::settingsKey() const
{
    // One class per model: its name without the namespace, the leading C and "Dlg".
    QString name = QString::fromLatin1(metaObject()->className()).section(QStringLiteral("::"), -1);
    // For example, "vlm::CPx30Dlg" becomes "CPx30Dlg", then "Px30Dlg", then "Px30", giving
    // "panel.Px30". A name such as "Channel" keeps its C, because the letter after it is
    // lowercase.
    if (name.startsWith(u'C') && name.size() > 1 && name[1].isUpper())
        name.remove(0, 1);
    if (name.endsWith(QStringLiteral("Dlg")))
        name.chop(3);
    return QStringLiteral("panel.") + name;
}

void DevicePanel::showEvent(QShowEvent *event)
{
    // The flag makes the restore happen only once; without it, every show after a minimise would
    // overwrite the user's edits with the remembered values.
    if (!m_shownOnce) {
        // The form is complete by now: fill in what was used last, and give every list
        // and table its export.
        m_shownOnce = true;
        m_core.link.restore(settingsKey());
        installCsvExports(this);
    }
    QDialog::showEvent(event);
}

// ---- closing --------------------------------------------------------------------------------

void DevicePanel::shutDown()
{
    // Before the first show, nothing was restored and the fields hold the builders' defaults, so
    // saving is skipped to keep those defaults from replacing the remembered values.
    if (m_shownOnce)
        m_core.link.save(settingsKey());
    // The trend window closes first. Then the polling timer, any long job and the search are
    // stopped, so that no result arrives at a panel that is about to be deleted.
    m_values.closeTrend();
    m_polling.stop();
    m_jobs.end();
    m_searchPart.shutDown();
}

void DevicePanel::closeEvent(QCloseEvent *event)
{
    // Not QDialog's handling: it would call reject(), which comes back here.
    shutDown();
    // Accepting lets the window close, and WA_DeleteOnClose then deletes the panel.
    event->accept();
}

void DevicePanel::reject()
{
    // Going through close() makes Esc run closeEvent() and so shutDown(), the same as the close
    // box, instead of QDialog's plain reject.
    close();
}

void DevicePanel::keyPressEvent(QKeyEvent *event)
{
    // Enter in a field neither closes the panel nor presses a button.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        // The accepted key does not reach QDialog, whose handling would press the default button
        // or close the panel.
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

}  // namespace vlm
