/*
 * Builds a grid of lamps, each with a caption below it, and switches each lamp between two pixmaps
 * that are loaded once in the constructor. The constructor lays the lamps out by the per-row
 * counts. After that, setStates changes the lamps and isLit reads them back through each lamp's
 * "lit" property.
 */
#include "panels/switch/lamps.h"

#include "widgets/resources.h"

#include <QGridLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace vlm {

LampGroup::LampGroup(const QStringList &labels, int firstId, int litIcon, bool startLit, const QList<int> &rows,
                     QWidget *parent)
    : QGroupBox(parent)
{
    vlm::initResources();
    m_unlit.load(QStringLiteral(":/res/icons/150.png"));
    m_lit.load(QStringLiteral(":/res/icons/%1.png").arg(litIcon));
    auto *grid = new QGridLayout(this);
    int row = 0, column = 0;
    for (int i = 0; i < labels.size(); ++i) {
        // With rows {6, 8}, lamps 0–5 fill row 0 and lamp 6 starts row 1. Once every listed row is
        // full, the remaining lamps go into one more row that never wraps.
        if (row < rows.size() && column >= rows[row]) {
            ++row;
            column = 0;
        }
        auto *cell = new QVBoxLayout;
        auto *lamp = new QLabel(this);
        lamp->setObjectName(QString::number(firstId + i));
        lamp->setAlignment(Qt::AlignCenter);
        lamp->setFixedSize(36, 36);
        auto *text = new QLabel(labels[i], this);
        text->setAlignment(Qt::AlignCenter);
        cell->addWidget(lamp, 0, Qt::AlignHCenter);
        cell->addWidget(text, 0, Qt::AlignHCenter);
        grid->addLayout(cell, row, column++);
        m_lamps.append(lamp);
        // Every lamp gets a pixmap and a "lit" property here, so isLit is valid as soon as the
        // constructor returns.
        show(i, startLit);
    }
}

void LampGroup::show(int index, bool lit)
{
    QLabel *lamp = m_lamps[index];
    lamp->setPixmap(lit ? m_lit : m_unlit);
    lamp->setProperty("lit", lit);
}

void LampGroup::setStates(const QList<bool> &lit)
{
    // Entries beyond the shorter of the two lists are ignored, so lamps past a short list keep
    // their current state.
    for (int i = 0; i < m_lamps.size() && i < lit.size(); ++i)
        show(i, lit[i]);
}

// QList::value returns nullptr for an index out of range, so such an index reads as unlit.
bool LampGroup::isLit(int index) const { return m_lamps.value(index) && m_lamps[index]->property("lit").toBool(); }

}  // namespace vlm
