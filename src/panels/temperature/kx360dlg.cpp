/*
 * Builds the panel for a sensor with temperature and humidity offsets, alarm limits and a live
 * alarm display fed by polling, plus search and address and baud setting. Every field is made by
 * edit(), which names it by id and stores it in m_fields, so the handlers later reach fields
 * through m_fields and reach buttons through findChild, both by the enum ids. Each button reads
 * the address when clicked and runs a kx360 operation through runAndShow. Poll ticks fill the
 * display, and showState swaps in one of the state pixmaps loaded once in the constructor.
 */
#include "panels/temperature/kx360dlg.h"

#include "devices/kx360.h"
#include "devices/modeltable.h"
#include "widgets/resources.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace vlm {

CKx360Dlg::CKx360Dlg(QWidget *owner) : DevicePanel(owner, QStringLiteral("KX360"))
{
    vlm::initResources();
    // Icons 143–147 are stored in m_icons under their numbers. showState looks them up with
    // value(), so any other number gives an empty pixmap.
    for (int icon = 143; icon <= 147; ++icon)
        m_icons[icon].load(QStringLiteral(":/res/icons/%1.png").arg(icon));

    const QStringList rates = baudTexts(kx360::rates());
    auto *link = makeLinkGroup(rates, 3, QStringLiteral("0"));
    // The model's search verb is dereferenced without a check, so it must exist.
    auto *searchBox =
        makeSearchGroup(standardSearch(kx360::rates(), kx360::model().verb(QStringLiteral("search"))->search));
    auto *set = makeSetGroup(rates, QStringLiteral("1"), 3);

    // Offsets: each a field with its read and write buttons.
    auto *offsets = new QGroupBox(this);
    auto *og = new QGridLayout(offsets);
    // Each row holds a label, an editable field, and read and write buttons in columns 2 and 3.
    // The button width is capped at three characters of the write caption.
    const auto offsetRow = [&](int row, const QString &name, int field, int readId, int writeId) {
        og->addWidget(new QLabel(name, offsets), row, 0);
        og->addWidget(edit(field, offsets), row, 1);
        for (int id : {readId, writeId}) {
            auto *b = makeButton(id, id == readId ? tr("读") : tr("设"));
            b->setMaximumWidth(b->fontMetrics().horizontalAdvance(QStringLiteral("设设设")));
            addOperationButton(b);
            og->addWidget(b, row, id == readId ? 2 : 3);
        }
    };
    offsetRow(0, tr("温度偏移量："), TempOffset, ReadTempOffset, WriteTempOffset);
    offsetRow(1, tr("湿度偏移量："), HumOffset, ReadHumOffset, WriteHumOffset);

    // Alarm parameters.
    auto *alarm = new QGroupBox(this);
    auto *ag = new QGridLayout(alarm);
    const QList<std::pair<int, QString>> limits{{TempUpper, tr("温度上限：")},
                                                {TempLower, tr("温度下限：")},
                                                {Rate, tr("温升速率：")},
                                                {HumUpper, tr("湿度上限：")},
                                                {HumLower, tr("湿度下限：")}};
    for (int i = 0; i < limits.size(); ++i) {
        // Three rows per column pair: i=0–2 go in columns 0–1, and i=3 and 4 go in rows 0–1 of
        // columns 2–3. That leaves row 2 of columns 2–3 free for the read and write buttons.
        ag->addWidget(new QLabel(limits[i].second, alarm), i % 3, 2 * (i / 3));
        ag->addWidget(edit(limits[i].first, alarm), i % 3, 2 * (i / 3) + 1);
    }
    auto *readAlarm = makeButton(ReadAlarm, tr("读取"));
    auto *writeAlarm = makeButton(WriteAlarm, tr("设置"));
    ag->addWidget(readAlarm, 2, 2);
    ag->addWidget(writeAlarm, 2, 3);
    addOperationButton(readAlarm);
    addOperationButton(writeAlarm);

    // The alarm display.
    auto *display = new QGroupBox(this);
    auto *dg = new QGridLayout(display);
    m_stateIcon = new QLabel(display);
    m_stateIcon->setObjectName(idText(StateIcon));
    m_stateIcon->setFixedSize(36, 36);
    m_stateIcon->setAlignment(Qt::AlignCenter);
    m_stateText = new QLabel(display);
    m_stateText->setObjectName(idText(StateText));
    // The minimum width is the longest state text plus two characters.
    m_stateText->setMinimumWidth(m_stateText->fontMetrics().horizontalAdvance(tr("温升速率超限") + "00"));
    dg->addWidget(m_stateIcon, 0, 0, 2, 1);
    dg->addWidget(m_stateText, 0, 1, 2, 1);
    const QList<std::pair<int, QString>> values{
        {Initial, tr("初始温度")}, {Current, tr("当前温度")}, {Difference, tr("一分钟温差")}, {Humidity, tr("湿度")}};
    for (int i = 0; i < values.size(); ++i) {
        // The display values are read-only, two per column pair: i=0 and 1 in columns 2–3, i=2 and
        // 3 in columns 4–5. The icon and text take columns 0–1 across both rows.
        QLineEdit *e = edit(values[i].first, display, true);
        addValueField(e, QStringLiteral("6553.5"));
        dg->addWidget(new QLabel(values[i].second, display), i % 2, 2 + 2 * (i / 2));
        dg->addWidget(e, i % 2, 3 + 2 * (i / 2));
    }
    showState(144, tr("报警状态"));

    auto *pollButton = makeButton(PollButton, tr("开始监测"));
    auto *poll = makePollGroup(QStringLiteral("500"), nullptr, pollButton);

    auto *grid = new QGridLayout(this);
    grid->addWidget(link, 0, 0);
    grid->addWidget(set, 1, 0);
    grid->addWidget(searchBox, 0, 1, 2, 1);
    grid->addWidget(offsets, 2, 0);
    grid->addWidget(alarm, 2, 1, 1, 2);
    grid->addWidget(poll, 0, 2, 2, 1);
    grid->addWidget(display, 3, 0, 1, 3);

    connect(m_setAddress, &QPushButton::clicked, this, &CKx360Dlg::setAddressClicked);
    connect(m_setBaud, &QPushButton::clicked, this, &CKx360Dlg::setBaudClicked);
    // The offset buttons were not kept as pointers, so they are found again by object name.
    connect(button(ReadTempOffset), &QPushButton::clicked, this, [this] {
        const long long a = addressValue();
        runAndShow([a](ComPort &p) { return kx360::readTempOffset(p, a); },
                   [this](const OpResult &r) { m_fields[TempOffset]->setText(r.value(QStringLiteral("offset"))); });
    });
    connect(button(WriteTempOffset), &QPushButton::clicked, this, [this] {
        const long long a = addressValue();
        // The temperature offset is sent as the typed text, while the humidity offset below is
        // parsed with decimalValue first.
        const QString typed = m_fields[TempOffset]->text();
        runAndShow([a, typed](ComPort &p) { return kx360::writeTempOffset(p, a, typed); }, {});
    });
    connect(button(ReadHumOffset), &QPushButton::clicked, this, [this] {
        const long long a = addressValue();
        runAndShow([a](ComPort &p) { return kx360::readHumOffset(p, a); },
                   [this](const OpResult &r) { m_fields[HumOffset]->setText(r.value(QStringLiteral("offset"))); });
    });
    connect(button(WriteHumOffset), &QPushButton::clicked, this, [this] {
        const long long a = addressValue();
        const long long v = decimalValue(m_fields[HumOffset]->text());
        runAndShow([a, v](ComPort &p) { return kx360::writeHumOffset(p, a, v); }, {});
    });
    connect(readAlarm, &QPushButton::clicked, this, [this] {
        const long long a = addressValue();
        runAndShow([a](ComPort &p) { return kx360::readAlarm(p, a); },
                   [this](const OpResult &r) {
                       // Each result key is written to its field by id, so the order of this list
                       // does not have to match the layout.
                       const QList<std::pair<int, const char *>> keys{{TempUpper, "temp_upper"},
                                                                      {TempLower, "temp_lower"},
                                                                      {HumUpper, "hum_upper"},
                                                                      {HumLower, "hum_lower"},
                                                                      {Rate, "rate"}};
                       for (const auto &[id, key] : keys)
                           m_fields[id]->setText(r.value(QString::fromLatin1(key)));
                   });
    });
    connect(writeAlarm, &QPushButton::clicked, this, &CKx360Dlg::writeAlarmClicked);

    PollSetup p;
    p.button = pollButton;
    p.idleCaption = tr("开始监测");
    p.runningCaption = tr("停止监测");
    p.portMessage = tr("没有发现此串口或此串口被占用!!!");
    p.makeTick = [this]() -> Operation {
        const long long a = addressValue();  // read anew at every tick
        return [a](ComPort &port) { return kx360::read(port, a); };
    };
    // Each start resets the state to its initial icon and clears the four values, so readings from
    // an earlier run do not linger.
    p.onStart = [this] {
        showState(144, tr("报警状态"));
        for (int id : {Initial, Current, Difference, Humidity})
            m_fields[id]->clear();
    };
    p.onGood = [this](const OpResult &r) {
        // The result's icon number picks the pixmap, and its state text goes beside it.
        showState(r.value(QStringLiteral("icon")).toInt(), r.value(QStringLiteral("state")));
        m_fields[Initial]->setText(r.value(QStringLiteral("initial")));
        m_fields[Current]->setText(r.value(QStringLiteral("current")));
        m_fields[Humidity]->setText(r.value(QStringLiteral("humidity")));
        m_fields[Difference]->setText(r.value(QStringLiteral("difference")));
    };
    setupPolling(p);
}

QLineEdit *CKx360Dlg::edit(int id, QWidget *parent, bool readOnly)
{
    auto *e = new QLineEdit(parent);
    e->setObjectName(idText(id));
    e->setReadOnly(readOnly);
    e->setMinimumWidth(e->fontMetrics().horizontalAdvance(QStringLiteral("-000.00")));
    // Fields are indexed by id; calling this again with the same id replaces the stored pointer.
    m_fields[id] = e;
    return e;
}

// findChild searches all descendants by object name and returns nullptr when no QPushButton
// matches.
QPushButton *CKx360Dlg::button(int id) const { return findChild<QPushButton *>(idText(id)); }

// This reads back the number that showState stored, so the displayed state can be checked without
// comparing pixmaps.
int CKx360Dlg::shownIcon() const { return m_stateIcon->property("icon").toInt(); }

void CKx360Dlg::showState(int icon, const QString &text)
{
    m_stateIcon->setPixmap(m_icons.value(icon));
    m_stateIcon->setProperty("icon", icon);
    m_stateText->setText(text);
}

void CKx360Dlg::setAddressClicked()
{
    const long long a = addressValue();
    const QString newText = m_newAddress->text();
    const long long n = decimalValue(newText);
    runAndShow([a, n](ComPort &p) { return kx360::setAddress(p, a, n); },
               [this, newText](const OpResult &) { m_address->setText(newText); });
}

void CKx360Dlg::setBaudClicked()
{
    const long long a = addressValue();
    const int index = m_newBaud->currentIndex();
    // The new baud is sent as the list index, and on success the link's baud list selects the same
    // entry.
    runAndShow([a, index](ComPort &p) { return kx360::setBaud(p, a, index); },
               [this, index](const OpResult &) { m_baud->setCurrentIndex(index); });
}

void CKx360Dlg::writeAlarmClicked()
{
    // The four limits are parsed with decimalValue, while the rate goes into AlarmInput as raw
    // text.
    const auto number = [this](int id) { return decimalValue(m_fields[id]->text()); };
    const kx360::AlarmInput in{number(TempUpper), number(TempLower), number(HumUpper), number(HumLower),
                               m_fields[Rate]->text()};
    const long long a = addressValue();
    runAndShow([a, in](ComPort &p) { return kx360::writeAlarm(p, a, in); }, {});
}

}  // namespace vlm
