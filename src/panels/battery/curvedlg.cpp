/*
 * A modal dialog that pairs a CCurveChart with a tree of check boxes, one per cell under a single
 * tristate root, plus a read-only time field and print and OK buttons. The chart's visibility
 * array is the record of what is drawn. rebuildTree copies it into the ticks, and readVisibilities
 * copies every tick back after a change. The m_building flag mutes the tree's itemChanged handler
 * while code sets ticks itself, so each batch made by code ends in one explicit readVisibilities
 * call. Printing hands the chart's drawing to px30::paintPage once the shared prompt accepts the
 * printer.
 */
#include "panels/battery/curvedlg.h"

#include "panels/battery/curvechart.h"
#include "widgets/prompt.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPrinter>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace vlm {

CCurveDlg::CCurveDlg(QWidget *parent) : QDialog(parent)
{
    setWindowTitle(tr("曲线"));
    setModal(true);
    m_all = new QCheckBox(tr("全选"), this);
    m_all->setObjectName(QStringLiteral("selectAll"));
    m_all->setChecked(true);
    m_tree = new QTreeWidget(this);
    m_tree->setObjectName(QStringLiteral("cells"));
    m_tree->setHeaderHidden(true);
    // Room for a cell's name below the root, its check box and the scroll bar.
    m_tree->setFixedWidth(m_tree->fontMetrics().horizontalAdvance(tr("电池40")) + 2 * m_tree->indentation() + 80);
    m_chart = new CCurveChart(this);
    m_time = new QLineEdit(this);
    m_time->setObjectName(QStringLiteral("time"));
    m_time->setReadOnly(true);
    m_time->setMaximumWidth(m_time->fontMetrics().horizontalAdvance(QStringLiteral("00:00:00000")));
    auto *printButton = new QPushButton(tr("打印"), this);
    printButton->setObjectName(QStringLiteral("print"));
    printButton->setAutoDefault(false);
    auto *ok = new QPushButton(tr("OK"), this);
    ok->setObjectName(QStringLiteral("ok"));
    ok->setAutoDefault(false);

    auto *heading = new QLabel(tr("电池曲线图"), this);
    QFont big = heading->font();
    big.setPointSize(big.pointSize() + 4);
    big.setBold(true);
    heading->setFont(big);
    heading->setAlignment(Qt::AlignCenter);

    auto *left = new QVBoxLayout;
    left->addWidget(new QLabel(tr("电池体"), this));
    left->addWidget(m_all);
    left->addWidget(m_tree, 1);
    auto *bottom = new QHBoxLayout;
    bottom->addWidget(new QLabel(tr("时间："), this));
    bottom->addWidget(m_time);
    bottom->addStretch(1);
    bottom->addWidget(printButton);
    bottom->addWidget(ok);
    auto *right = new QVBoxLayout;
    right->addWidget(heading);
    right->addWidget(m_chart);
    right->addLayout(bottom);
    auto *all = new QHBoxLayout(this);
    all->addLayout(left);
    all->addLayout(right, 1);

    // The chart sends an empty text when the pointer leaves it or is off the plot, and that empty
    // text clears this field.
    connect(m_chart, &CCurveChart::timeUnderMouse, m_time, &QLineEdit::setText);
    connect(m_all, &QCheckBox::clicked, this, &CCurveDlg::selectAll);
    connect(m_tree, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem *item) { toggleItem(item); });
    // A tick set with the mouse on the box itself counts as well.
    connect(m_tree, &QTreeWidget::itemChanged, this, [this] {
        // When rebuildTree, toggleItem or selectAll set ticks, this handler is skipped. The
        // visibilities are then read once at the end instead of once per changed item.
        if (!m_building)
            readVisibilities();
    });
    connect(printButton, &QPushButton::clicked, this, &CCurveDlg::print);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    rebuildTree();
}

// Only the chart keeps the set. The tree is left alone because its ticks come from the
// visibilities, not from the set.
void CCurveDlg::setCurveSet(const px30::CurveSet &set) { m_chart->setCurveSet(set); }

void CCurveDlg::showFor(const QString &title)
{
    setWindowTitle(title);
    rebuildTree();
    // A time left over from an earlier showing would stay until the mouse next crosses the chart.
    m_time->clear();
    open();
}

QTreeWidgetItem *CCurveDlg::cellItem(int cell) const
{
    QTreeWidgetItem *root = m_tree->topLevelItem(0);
    // Returns null before any tree exists, or for a cell outside 0..childCount-1.
    return root && cell >= 0 && cell < root->childCount() ? root->child(cell) : nullptr;
}

void CCurveDlg::rebuildTree()
{
    // The ticks show what is drawn: the visibilities outlive the window's showings.
    m_building = true;
    m_tree->clear();
    auto *root = new QTreeWidgetItem(m_tree, {tr("曲线组")});
    // Its tick follows the batteries': all, none or some (and a click on it sets them all).
    root->setFlags(root->flags() | Qt::ItemIsUserCheckable | Qt::ItemIsAutoTristate);
    root->setCheckState(0, Qt::Unchecked);
    for (int i = 0; i < px30::Cells; ++i) {
        auto *item = new QTreeWidgetItem(root, {QString::asprintf(tr("电池%d").toUtf8().constData(), i + 1)});
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(0, m_chart->isCurveVisible(i) ? Qt::Checked : Qt::Unchecked);
    }
    root->setExpanded(true);
    m_building = false;
}

void CCurveDlg::readVisibilities()
{
    // Anything but Checked hides a curve. The chart repaints only for cells whose value actually
    // changed.
    for (int i = 0; i < px30::Cells; ++i)
        m_chart->setVisible(i, cellItem(i)->checkState(0) == Qt::Checked);
}

void CCurveDlg::toggleItem(QTreeWidgetItem *item)
{
    // A double click on the root, or on no item, toggles nothing.
    if (!item || item == m_tree->topLevelItem(0))
        return;
    // The flag keeps itemChanged from reading the visibilities in the middle of the change. The
    // call after the flag is cleared reads them once.
    m_building = true;
    item->setCheckState(0, item->checkState(0) == Qt::Checked ? Qt::Unchecked : Qt::Checked);
    m_building = false;
    readVisibilities();
}

void CCurveDlg::selectAll(bool on)
{
    // For example, selectAll(true) ticks all cells with the handler muted, and then one
    // readVisibilities makes every curve visible.
    m_building = true;
    for (int i = 0; i < px30::Cells; ++i)
        cellItem(i)->setCheckState(0, on ? Qt::Checked : Qt::Unchecked);
    m_building = false;
    readVisibilities();
}

void CCurveDlg::print()
{
    QPrinter printer(QPrinter::HighResolution);
    printer.setDocName(QStringLiteral("SimplePrintDoc"));
    printer.setFullPage(true);
    // Printing goes ahead only when the prompt returns true. A false return leaves the page
    // unprinted.
    if (!Prompt::instance().print(this, printer))
        return;
    px30::paintPage(m_chart->drawing(), printer);
}

}  // namespace vlm
