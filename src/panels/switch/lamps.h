#pragma once
#include <QGroupBox>
#include <QList>
#include <QPixmap>
#include <QStringList>

class QLabel;

namespace vlm {

// A row of input lamps with their labels. Each lamp's objectName is its control id and
// its "lit" property tells whether it shows the lit icon.
class LampGroup : public QGroupBox
{
    Q_OBJECT
public:
    // `litIcon` is 151 (red) or 156 (green); lamps start unlit unless `startLit`.
    // `rows` gives how many lamps stand in each row.
    LampGroup(const QStringList &labels, int firstId, int litIcon, bool startLit, const QList<int> &rows,
              QWidget *parent);
    void setStates(const QList<bool> &lit);
    bool isLit(int index) const;

private:
    void show(int index, bool lit);
    QList<QLabel *> m_lamps;
    QPixmap m_unlit;
    QPixmap m_lit;
};

}  // namespace vlm
