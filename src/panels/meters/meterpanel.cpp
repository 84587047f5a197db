/*
 * Holds the construction and wiring that every meter panel shares. Makers build the standard
 * groups from ids and captions, and each button they make is registered as an operation button.
 * The wire functions connect a button to a device function pointer. On each click they read the
 * current address (and a typed value where needed), pass through askThen when a question is given,
 * and run the exchange through runAndShow. setupMeterPolling sends repeated reads into a
 * MeasureGrid. makeFactory creates the FactoryGate that factoryMode asks.
 */
#include "panels/meters/meterpanel.h"

#include "panels/meters/meterparts.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace vlm {

MeterPanel::MeterPanel(QWidget *owner, const QString &title) : DevicePanel(owner, title) {}

// Stays false until makeFactory creates a gate, so panels without a factory group are always in
// user mode.
bool MeterPanel::factoryMode() const { return m_gate && m_gate->factoryMode(); }

// The texts keep the order of meter::rates(), so a combo index maps back to its rate through
// rates().value(index).
QStringList MeterPanel::rateTexts()
{
    QStringList out;
    for (int r : meter::rates())
        out.append(QString::number(r));
    return out;
}

QGroupBox *MeterPanel::makeMeterSearch(SearchProbe probe, const QString &hint)
{
    SearchSetup search;
    search.rates = meter::rates();
    search.hint = hint;
    search.idleCaption = tr("搜索通讯参数");
    search.progressFormat = tr("正在搜索波特率%d地址%d");
    search.foundFormat = tr("搜索到的参数为:波特率%d地址%d");
    search.notFoundStatus = tr("未搜索到通讯参数");
    search.probe = std::move(probe);
    return makeSearchGroup(search);
}

QLineEdit *MeterPanel::edit(int id, const QString &text)
{
    auto *e = new QLineEdit(text, this);
    e->setObjectName(idText(id));
    // Wide enough for six digits in the edit's own font.
    e->setMinimumWidth(e->fontMetrics().horizontalAdvance(QStringLiteral("000000")));
    return e;
}

QLabel *MeterPanel::label(int id, const QString &widest)
{
    auto *l = new QLabel(this);
    l->setObjectName(idText(id));
    l->setMinimumWidth(l->fontMetrics().horizontalAdvance(widest));
    return l;
}

QGroupBox *MeterPanel::makeSettingsGroup(const QList<SettingRow> &rows,
                                         const QList<std::pair<int, QString>> &buttons)
{
    auto *box = new QGroupBox(this);
    auto *g = new QGridLayout(box);
    int row = 0;
    // Each row is one grid row: caption in column 0, edit in 1, the optional ratio suffix in 2,
    // the "设置" button in 3.
    for (const SettingRow &r : rows) {
        g->addWidget(new QLabel(r.caption, box), row, 0);
        g->addWidget(edit(r.edit, r.text), row, 1);
        if (r.ct)
            g->addWidget(new QLabel(tr("：5"), box), row, 2);
        g->addWidget(makeButton(r.button, tr("设置")), row, 3);
        // The button is found by the object name makeButton gave it, so that it joins the buttons
        // PanelButtons enables and disables.
        addOperationButton(findChild<QPushButton *>(idText(r.button)));
        ++row;
    }
    // A lone button spans all four columns. With two, each takes two columns; for example, EM72's
    // clear buttons start at columns 0 and 2.
    const int span = buttons.size() > 1 ? 2 : 4;
    for (int i = 0; i < buttons.size(); ++i) {
        g->addWidget(makeButton(buttons[i].first, buttons[i].second), row, span * i, 1, span);
        addOperationButton(findChild<QPushButton *>(idText(buttons[i].first)));
    }
    return box;
}

QGroupBox *MeterPanel::makeReadBackGroup(const QList<std::pair<int, QString>> &fields, int buttonId)
{
    auto *box = new QGroupBox(this);
    auto *g = new QGridLayout(box);
    for (int i = 0; i < fields.size(); ++i) {
        g->addWidget(new QLabel(fields[i].second, box), i, 0);
        g->addWidget(edit(fields[i].first, QString()), i, 1);
    }
    // The button goes in the edit column of the row after the last field; with three fields that
    // is row 3.
    g->addWidget(makeButton(buttonId, tr("读取")), int(fields.size()), 1);
    addOperationButton(findChild<QPushButton *>(idText(buttonId)));
    return box;
}

void MeterPanel::askThen(const QString &question, const std::function<void()> &run)
{
    if (question.isEmpty())
        run();
    else
        confirmThen(this, question, run);
}

void MeterPanel::wireAddressAndBaud(ValueOp setAddress, OpResult (*setBaud)(ComPort &, long long, int),
                                    const QString &addressQuestion, const QString &baudQuestion)
{
    // The old address, the new text and the rate index are read when the click is answered, not
    // when the handler is wired.
    connect(m_setAddress, &QPushButton::clicked, this, [this, setAddress, addressQuestion] {
        askThen(addressQuestion, [this, setAddress] {
            const long long a = addressValue();
            const QString newText = m_newAddress->text();
            const long long n = decimalValue(newText);
            // Only on a good result does the connection's address field take the new text, so
            // later operations address the meter under its new address.
            runAndShow([a, n, setAddress](ComPort &p) { return setAddress(p, a, n); },
                       [this, newText](const OpResult &) { m_address->setText(newText); });
        });
    });
    connect(m_setBaud, &QPushButton::clicked, this, [this, setBaud, baudQuestion] {
        askThen(baudQuestion, [this, setBaud] {
            const long long a = addressValue();
            const int index = m_newBaud->currentIndex();
            const int baud = meter::rates().value(index);
            runAndShow([a, baud, setBaud](ComPort &p) { return setBaud(p, a, baud); },
                       [this, index](const OpResult &) { m_baud->setCurrentIndex(index); });
        });
    });
}

void MeterPanel::wireOperation(int id, std::function<OpResult(ComPort &, long long)> op,
                               std::function<void(const OpResult &)> onGood)
{
    connect(findChild<QPushButton *>(idText(id)), &QPushButton::clicked, this,
            [this, op = std::move(op), onGood = std::move(onGood)] {
                // The address is read on every click, so an edit to the connection field takes
                // effect on the next press.
                const long long a = addressValue();
                runAndShow([a, op](ComPort &p) { return op(p, a); }, onGood);
            });
}

void MeterPanel::wireConfirmed(int id, const QString &question, AddressOp op)
{
    connect(findChild<QPushButton *>(idText(id)), &QPushButton::clicked, this, [this, question, op] {
        askThen(question, [this, op] {
            const long long a = addressValue();
            runAndShow([a, op](ComPort &p) { return op(p, a); }, {});
        });
    });
}

void MeterPanel::wireValue(int id, int field, const QString &question, ValueOp op)
{
    connect(findChild<QPushButton *>(idText(id)), &QPushButton::clicked, this, [this, field, question, op] {
        // The field is read inside run, so a value typed while the question is open is the one
        // that gets sent.
        const auto run = [this, field, op] {
            const long long a = addressValue();
            const long long v = decimalValue(findChild<QLineEdit *>(idText(field))->text());
            runAndShow([a, v, op](ComPort &p) { return op(p, a, v); }, {});
        };
        askThen(question, run);
    });
}

void MeterPanel::wireReadBack(int id, AddressOp op, const QList<std::pair<int, QString>> &fieldKeys)
{
    wireOperation(id, op, [this, fieldKeys](const OpResult &r) {
        for (const auto &[field, key] : fieldKeys)
            findChild<QWidget *>(idText(field))->setProperty("text", r.value(key));
    });
}

QGroupBox *MeterPanel::makeFactory(int modeId, int groupId, const QList<std::pair<int, AddressOp>> &buttons,
                                   QPushButton **modeButton)
{
    *modeButton = makeButton(modeId, tr("工厂模式"));
    auto *factory = new QGroupBox(tr("工厂模式"), this);
    factory->setObjectName(idText(groupId));
    auto *fg = new QHBoxLayout(factory);
    // Captions go by position: the first button is lock, the second unlock, the third calibrate,
    // and EM72 passes its ops in that order.
    const QStringList captions{tr("上锁"), tr("解锁"), tr("校准")};
    for (int i = 0; i < buttons.size(); ++i) {
        QPushButton *b = makeButton(buttons[i].first, captions.value(i));
        fg->addWidget(b);
        addOperationButton(b);
        wireOperation(buttons[i].first, buttons[i].second);
    }
    addOperationButton(*modeButton);
    // The gate is created after the group is filled; its constructor starts in user mode and hides
    // the group.
    m_gate = new FactoryGate(this, *modeButton, factory);
    return factory;
}

void MeterPanel::arrange(QGroupBox *link, QGroupBox *search, QGroupBox *poll, QGroupBox *set,
                         const QList<QWidget *> &middle, QWidget *grid, QPushButton *modeButton, QGroupBox *factory)
{
    auto *layout = new QGridLayout(this);
    layout->addWidget(link, 0, 0);
    layout->addWidget(search, 0, 1, 2, 1);
    layout->addWidget(poll, 0, 2, 2, 1);
    layout->addWidget(set, 1, 0);
    for (int i = 0; i < middle.size(); ++i)
        layout->addWidget(middle[i], 2, i, 1, middle.size() == 2 && i == 1 ? 2 : 1);
    // The grid spans all three columns under the middle row.
    layout->addWidget(grid, 3, 0, 1, 3);
    if (modeButton)
        layout->addWidget(modeButton, 4, 2);
    if (factory)
        layout->addWidget(factory, 5, 0, 1, 3);
}

void MeterPanel::setupMeterPolling(QPushButton *button, const QString &idle, const QString &running, AddressOp read,
                                   MeasureGrid *grid)
{
    for (QLineEdit *f : grid->fields())
        addValueField(f);
    PollSetup p;
    p.button = button;
    p.idleCaption = idle;
    p.runningCaption = running;
    p.portMessage = tr("没有发现此串口或此串口被占用!!!");
    // The address is taken each time a tick is made and captured in the operation, so one exchange
    // never sees a mix of two addresses.
    p.makeTick = [this, read]() -> Operation {
        const long long a = addressValue();
        return [a, read](ComPort &port) { return read(port, a); };
    };
    p.onGood = [grid](const OpResult &r) { grid->show(r); };
    setupPolling(p);
}

}  // namespace vlm
