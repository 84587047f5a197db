#pragma once
#include "devices/px30file.h"

#include <QDialog>

class QCheckBox;
class QLineEdit;
class QTreeWidget;
class QTreeWidgetItem;

namespace vlm {

class CCurveChart;

// The curve window of the PX30 panel: the cells' curves of the group in memory, a tree
// that chooses which are drawn, the time under the mouse, and printing on one page.
class CCurveDlg : public QDialog
{
    Q_OBJECT
public:
    explicit CCurveDlg(QWidget *parent = nullptr);

    void setCurveSet(const px30::CurveSet &set);
    // Shows the window modally over its panel, its tree rebuilt from the visibilities.
    void showFor(const QString &title);

    CCurveChart *chart() const { return m_chart; }
    QTreeWidget *tree() const { return m_tree; }
    QTreeWidgetItem *cellItem(int cell) const;  // 0..39
    // The tree's double click on an item.
    void toggleItem(QTreeWidgetItem *item);

private:
    void rebuildTree();
    void readVisibilities();
    void selectAll(bool on);
    void print();

    CCurveChart *m_chart = nullptr;
    QTreeWidget *m_tree = nullptr;
    QCheckBox *m_all = nullptr;
    QLineEdit *m_time = nullptr;
    bool m_building = false;
};

}  // namespace vlm
