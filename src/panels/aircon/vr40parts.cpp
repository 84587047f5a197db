/*
 * Helpers shared by the VR40-family panels. makeRadios builds exclusive radio groups whose ids are
 * the dialog ids, so a checked id minus the first id gives a zero-based choice. AcCodeControls
 * builds the send/learn, air-conditioner, on/off, mode and temperature controls and turns their
 * state into operation arguments. Vr40FamilyPanel assembles the head groups and the panel grid,
 * and its connect methods wire buttons to operations. Each handler reads the address and its
 * inputs at click time and hands a ComPort operation to runAndShow, together with a callback that
 * writes result values back into widgets.
 */
#include "panels/aircon/vr40parts.h"

#include "devices/modeltable.h"
#include "devices/vr40frames.h"

#include <QButtonGroup>
#include <QGroupBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QWidget>

namespace vlm {

namespace {
// Gives the free code here a tr() under the AcCodeControls context, since AcCodeControls is a
// plain struct, not a QObject.
struct Tr
{
    Q_DECLARE_TR_FUNCTIONS(AcCodeControls)
};
}  // namespace

// Each radio's object name is its id. A checked value that matches no id, such as 0, leaves the
// group unchecked. The column advances per button, so buttons run left to right; with no grid they
// are created but not placed.
QButtonGroup *makeRadios(QWidget *parent, const QList<std::pair<int, QString>> &buttons, int checked,
                         QGridLayout *grid, int row, int column)
{
    auto *group = new QButtonGroup(parent);
    for (const auto &[id, caption] : buttons) {
        auto *r = new QRadioButton(caption, parent);
        r->setObjectName(QString::number(id));
        r->setChecked(id == checked);
        group->addButton(r, id);
        if (grid)
            grid->addWidget(r, row, column++);
    }
    return group;
}

void AcCodeControls::build(QWidget *parent, QGridLayout *grid, int row, const Ids &ids)
{
    // The ids are kept because the accessors compare checked ids against them; build must run
    // before any accessor, since the accessors dereference the groups.
    m_ids = ids;
    // The second button of every pair gets first + 1, which is the id the accessors test for the
    // second choice.
    const auto pairOf = [](int first, const QString &a, const QString &b) {
        return QList<std::pair<int, QString>>{{first, a}, {first + 1, b}};
    };
    // Send/learn takes columns 0 and 1 and the air-conditioner pair columns 2 and 3 of the same
    // row; each group starts on its first button.
    learn = makeRadios(parent, pairOf(ids.learn, Tr::tr("发码"), Tr::tr("学习")), ids.learn, grid, row, 0);
    ac = makeRadios(parent, pairOf(ids.ac, Tr::tr("空调1"), Tr::tr("空调2")), ids.ac, grid, row, 2);
    onOff = makeRadios(parent, pairOf(ids.onOff, Tr::tr("关机"), Tr::tr("开机")), ids.onOff, grid, row + 1, 0);
    QList<std::pair<int, QString>> modes;
    const QStringList names = vr40family::modeNames();
    // Mode i gets id ids.mode + i, so the checked id less ids.mode is the mode's index, e.g.
    // ids.mode 1083 with 1085 checked gives 2.
    for (int i = 0; i < names.size(); ++i)
        modes.append({ids.mode + i, names[i]});
    // The modes in a row of their own, so that the columns above keep their width.
    auto *modeRow = new QWidget(parent);
    auto *modeGrid = new QGridLayout(modeRow);
    modeGrid->setContentsMargins(0, 0, 0, 0);
    mode = makeRadios(modeRow, modes, ids.mode, modeGrid, 0, 0);
    grid->addWidget(modeRow, row + 2, 0, 1, 4);
    // Column 4 takes any extra width, so columns 0 to 3 keep their natural width.
    grid->setColumnStretch(4, 1);
    temperature = new QComboBox(parent);
    temperature->setObjectName(QString::number(ids.temperature));
    // The combo index, 0 for the first name (23), is what code() passes on, not the degrees.
    temperature->addItems(vr40family::temperatureNames(23, 30));
    grid->addWidget(new QLabel(Tr::tr("温度："), parent), row + 3, 0);
    grid->addWidget(temperature, row + 3, 1);
}

// The second button of each pair means learning, the second air conditioner (index 1) and on.
bool AcCodeControls::learning() const { return learn->checkedId() == m_ids.learn + 1; }

int AcCodeControls::acIndex() const { return ac->checkedId() == m_ids.ac + 1 ? 1 : 0; }

bool AcCodeControls::on() const { return onOff->checkedId() == m_ids.onOff + 1; }

quint8 AcCodeControls::code() const
{
    // When no mode is checked, checkedId is -1 and the difference is negative, so max clamps it to
    // the first mode.
    return vr40family::codeNumber(on(), temperature->currentIndex(), std::max(0, mode->checkedId() - m_ids.mode));
}

// The model must have a "search" verb, because its result is dereferenced for the progress text.
// The link group starts at address "1", and both rate lists come from the same rateTexts, so their
// indices match.
Vr40FamilyPanel::Head Vr40FamilyPanel::makeHead(const ModelEntry &model, SearchProbe probe, int baudIndex,
                                                const QString &newAddress, int newBaudIndex)
{
    const QStringList rates = vr40family::rateTexts();
    Head h{};
    h.link = makeLinkGroup(rates, baudIndex, QStringLiteral("1"));
    SearchSetup search;
    search.rates = vr40family::rates();
    search.hint = Tr::tr("请设置波特率搜索范围");
    search.idleCaption = Tr::tr("搜索通讯参数");
    search.progressFormat = model.verb(QStringLiteral("search"))->search.progress;
    search.foundFormat = Tr::tr("搜索到的参数为:波特率%d地址%d");
    search.notFoundStatus = Tr::tr("未搜索到通讯参数");
    search.probe = std::move(probe);
    h.search = makeSearchGroup(search);
    h.set = makeSetGroup(rates, newAddress, newBaudIndex);
    return h;
}

// Poll spans rows 0 and 1 of column 2; the returned grid lets callers add their own groups from
// row 2 on.
QGridLayout *Vr40FamilyPanel::layOut(const Head &head, QGroupBox *poll, QGroupBox *beside)
{
    auto *grid = new QGridLayout(this);
    grid->addWidget(head.link, 0, 0);
    grid->addWidget(head.search, 0, 1);
    grid->addWidget(poll, 0, 2, 2, 1);
    grid->addWidget(head.set, 1, 0);
    grid->addWidget(beside, 1, 1);
    return grid;
}

QPushButton *Vr40FamilyPanel::operationButton(int id, const QString &caption)
{
    auto *b = makeButton(id, caption);
    addOperationButton(b);
    return b;
}

QLineEdit *Vr40FamilyPanel::readingField(int id, QWidget *parent)
{
    auto *e = new QLineEdit(parent);
    e->setObjectName(idText(id));
    e->setReadOnly(true);
    addValueField(e, QStringLiteral("-2047.94"));
    return e;
}

void Vr40FamilyPanel::setupReading(QPushButton *button, Read read, std::function<void(const OpResult &)> show)
{
    PollSetup p;
    p.button = button;
    p.idleCaption = Tr::tr("开始监测");
    p.runningCaption = Tr::tr("停止监测");
    // makeTick runs at each tick and reads the address there, so the returned operation carries
    // only the number and never touches the widget while on the port.
    p.makeTick = [this, read]() -> Operation {
        const long long a = addressValue();  // read anew at every tick
        return [a, read](ComPort &port) { return read(port, a); };
    };
    p.onGood = std::move(show);
    setupPolling(p);
}

void Vr40FamilyPanel::connectSetAddress(std::function<OpResult(ComPort &, long long, long long)> op,
                                        std::function<void(const OpResult &)> more)
{
    connect(m_setAddress, &QPushButton::clicked, this, [=, this] {
        const long long a = addressValue();
        const long long n = decimalValue(m_newAddress->text());  // empty reads as 0
        runAndShow([=](ComPort &p) { return op(p, a, n); },
                   [this, more](const OpResult &r) {
                       m_address->setText(r.value(QStringLiteral("address")));
                       if (more)
                           more(r);
                   });
    });
}

void Vr40FamilyPanel::connectSetBaud(std::function<OpResult(ComPort &, long long, int)> op, bool follow)
{
    connect(m_setBaud, &QPushButton::clicked, this, [=, this] {
        const long long a = addressValue();
        const int index = m_newBaud->currentIndex();
        // A negative index means no new rate is chosen, giving baud 0; otherwise the entry text is
        // parsed, e.g. "9600" gives 9600. The same index is applied to m_baud, which relies on
        // both lists holding the same entries.
        const int baud = index < 0 ? 0 : int(decimalValue(m_newBaud->currentText()));
        runAndShow([=](ComPort &p) { return op(p, a, baud); },
                   [this, index, follow](const OpResult &) {
                       if (follow)
                           m_baud->setCurrentIndex(index);
                   });
    });
}

void Vr40FamilyPanel::connectCode(QPushButton *send, const AcCodeControls &code, vr40family::AcCodeOp op)
{
    // The code controls are captured by reference, so they must outlive the connection; read at
    // click time, they give learn, ac and the code byte.
    connect(send, &QPushButton::clicked, this, [this, &code, op] {
        const long long a = addressValue();
        const bool learn = code.learning();
        const int ac = code.acIndex();
        const quint8 n = code.code();
        runAndShow([=](ComPort &p) { return op(p, a, learn, ac, n); }, {});
    });
}

void Vr40FamilyPanel::connectState(QPushButton *button, QButtonGroup *ac, int firstId, QLabel *text,
                                   std::function<OpResult(ComPort &, long long, int)> op)
{
    connect(button, &QPushButton::clicked, this, [=, this] {
        const long long a = addressValue();
        // With the first id of the group checked this gives 0, with the next one 1.
        const int which = ac->checkedId() - firstId;
        runAndShow([=](ComPort &p) { return op(p, a, which); },
                   [text](const OpResult &r) {
                       const QString state = r.value(QStringLiteral("state"));
                       // An empty state value leaves the label showing its previous text.
                       if (!state.isEmpty())
                           text->setText(state);
                   });
    });
}

// The version text from the result goes to show as it is, even when empty.
void Vr40FamilyPanel::connectVersion(QPushButton *button, std::function<void(const QString &)> show, Read op)
{
    connect(button, &QPushButton::clicked, this, [=, this] {
        const long long a = addressValue();
        runAndShow([=](ComPort &p) { return op(p, a); },
                   [show](const OpResult &r) { show(r.value(QStringLiteral("version"))); });
    });
}

}  // namespace vlm
