/*
 * Provides the measurement grid, the factory-mode gate and the confirm-then-run helper. The grid
 * keeps one read-only line edit per table entry in table order, so index i of the fields always
 * belongs to entry i of the table; show and field rely on that pairing. The gate owns the mode
 * flag. Its button toggles the mode, and switching to factory mode needs a password prompt and an
 * accepted access code. Each change of mode shows or hides the group and resizes the window to
 * fit.
 */
#include "panels/meters/meterparts.h"

#include "widgets/prompt.h"

#include <QDialog>
#include <QGridLayout>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPushButton>

namespace vlm {

namespace {
// For example, (1050, 3) gives 1050, 1051, 1052.
QList<int> consecutive(int first, qsizetype count)
{
    QList<int> out;
    for (int i = 0; i < count; ++i)
        out.append(first + i);
    return out;
}
}  // namespace

MeasureGrid::MeasureGrid(const meter::MeasureTable &table, int firstId, const QList<int> &columnSizes,
                         QWidget *parent)
    : MeasureGrid(table, consecutive(firstId, table.size()), columnSizes, parent)
{
}

MeasureGrid::MeasureGrid(const meter::MeasureTable &table, const QList<int> &ids, const QList<int> &columnSizes,
                         QWidget *parent)
    : QGroupBox(parent), m_table(table)
{
    auto *g = new QGridLayout(this);
    int row = 0, col = 0, column = 0;
    for (int i = 0; i < table.size(); ++i) {
        const meter::Measure &m = table[i];
        auto *e = new QLineEdit(this);
        // With fewer ids than entries, QList::value gives 0 for the remaining fields.
        e->setObjectName(QString::number(ids.value(i)));
        e->setReadOnly(true);
        // The widest text plus two more digits.
        e->setMinimumWidth(e->fontMetrics().horizontalAdvance(meter::widestText(m) + QStringLiteral("00")));
        g->addWidget(new QLabel(m.label, this), row, col, Qt::AlignRight);
        g->addWidget(e, row, col + 1);
        g->addWidget(new QLabel(m.unit, this), row, col + 2);
        m_fields.append(e);
        // When the current column is full, the next field starts a new column three grid columns
        // over. With {9, 8}, the tenth field goes to row 0, column 3. Past the listed sizes the
        // limit is the table size, so any leftover fields all stay in the last column.
        if (++row >= columnSizes.value(column, int(table.size()))) {
            row = 0;
            col += 3;
            ++column;
        }
    }
}

QLineEdit *MeasureGrid::field(const QString &key) const
{
    // A linear search by key; gives nullptr when no entry has that key.
    for (int i = 0; i < m_table.size(); ++i)
        if (m_table[i].key == key)
            return m_fields[i];
    return nullptr;
}

void MeasureGrid::show(const OpResult &r)
{
    for (int i = 0; i < m_table.size(); ++i)
        m_fields[i]->setText(r.value(m_table[i].key));
}

FactoryGate::FactoryGate(QDialog *window, QPushButton *modeButton, QGroupBox *group)
    : QObject(window), m_window(window), m_button(modeButton), m_group(group)
{
    connect(m_button, &QPushButton::clicked, this, &FactoryGate::toggle);
    setFactory(false);
}

void FactoryGate::toggle()
{
    // Going back to user mode needs no password.
    if (m_factory) {
        setFactory(false);
        return;
    }
    // No value means the prompt was cancelled, and the mode stays as it is.
    const std::optional<QString> typed = Prompt::instance().password(m_window);
    if (!typed)
        return;
    // A non-empty refusal is shown and the mode stays user mode.
    const QString refusal = meter::accessRefusal(*typed);
    if (!refusal.isEmpty()) {
        showMessage(m_window, refusal);
        return;
    }
    showMessage(m_window, tr("操作成功!"));
    setFactory(true);
}

void FactoryGate::setFactory(bool on)
{
    m_factory = on;
    m_button->setText(on ? tr("用户模式") : tr("工厂模式"));
    m_group->setVisible(on);
    // The window fits what it shows: taller with the factory group, back to its user
    // height without it; the width stays.
    if (QLayout *l = m_window->layout())
        l->activate();
    m_window->resize(m_window->width(), m_window->sizeHint().height());
}

bool confirmThen(QWidget *parent, const QString &question, const std::function<void()> &run)
{
    if (!Prompt::instance().confirm(parent, question))
        return false;
    run();
    return true;
}

}  // namespace vlm
