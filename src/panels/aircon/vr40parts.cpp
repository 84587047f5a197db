#include "panels/aircon/vr40parts.h"

#include "devices/vr40frames.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QCoreApplication>
#include <QGridLayout>
#include <QLabel>
#include <QRadioButton>
#include <QWidget>

namespace vlm {

namespace {
QString tr(const char *s) { return QCoreApplication::translate("AcCodeControls", s); }
}  // namespace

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
    m_ids = ids;
    const auto pairOf = [](int first, const QString &a, const QString &b) {
        return QList<std::pair<int, QString>>{{first, a}, {first + 1, b}};
    };
    learn = makeRadios(parent, pairOf(ids.learn, tr("发码"), tr("学习")), ids.learn, grid, row, 0);
    ac = makeRadios(parent, pairOf(ids.ac, tr("空调1"), tr("空调2")), ids.ac, grid, row, 2);
    onOff = makeRadios(parent, pairOf(ids.onOff, tr("关机"), tr("开机")), ids.onOff, grid, row + 1, 0);
    QList<std::pair<int, QString>> modes;
    const QStringList names = vr40family::modeNames();
    for (int i = 0; i < names.size(); ++i)
        modes.append({ids.mode + i, names[i]});
    // The modes in a row of their own, so that the columns above keep their width.
    auto *modeRow = new QWidget(parent);
    auto *modeGrid = new QGridLayout(modeRow);
    modeGrid->setContentsMargins(0, 0, 0, 0);
    mode = makeRadios(modeRow, modes, ids.mode, modeGrid, 0, 0);
    grid->addWidget(modeRow, row + 2, 0, 1, 4);
    grid->setColumnStretch(4, 1);
    temperature = new QComboBox(parent);
    temperature->setObjectName(QString::number(ids.temperature));
    temperature->addItems(vr40family::temperatureNames(23, 30));
    grid->addWidget(new QLabel(tr("温度："), parent), row + 3, 0);
    grid->addWidget(temperature, row + 3, 1);
}

bool AcCodeControls::learning() const { return learn->checkedId() == m_ids.learn + 1; }

int AcCodeControls::acIndex() const { return ac->checkedId() == m_ids.ac + 1 ? 1 : 0; }

bool AcCodeControls::on() const { return onOff->checkedId() == m_ids.onOff + 1; }

quint8 AcCodeControls::code() const
{
    return vr40family::codeNumber(on(), temperature->currentIndex(), std::max(0, mode->checkedId() - m_ids.mode));
}

}  // namespace vlm
