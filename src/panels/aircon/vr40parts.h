#pragma once
#include <QList>
#include <QString>
#include <utility>

class QButtonGroup;
class QComboBox;
class QGridLayout;
class QGroupBox;
class QObject;
class QWidget;

namespace vlm {

// Radio buttons named by their ids in one exclusive group (ids as the group's ids), laid
// out in a row of `grid` from `column`. `checked`: the id checked at the start, 0 for none.
QButtonGroup *makeRadios(QWidget *parent, const QList<std::pair<int, QString>> &buttons, int checked,
                         QGridLayout *grid = nullptr, int row = 0, int column = 0);

// The code controls of the two-air-conditioner controllers: send or learn, which air
// conditioner, off or on, the mode and the temperature (23..30 degC), each group on its
// first button.
struct AcCodeControls
{
    struct Ids
    {
        int learn;        // "发码", then "学习"
        int ac;           // "空调1", then "空调2"
        int onOff;        // "关机", then "开机"
        int mode;         // "制冷" ... "自动"
        int temperature;  // the list
    };
    QButtonGroup *learn = nullptr;
    QButtonGroup *ac = nullptr;
    QButtonGroup *onOff = nullptr;
    QButtonGroup *mode = nullptr;
    QComboBox *temperature = nullptr;

    // Builds the controls into `grid` (four rows from `row`).
    void build(QWidget *parent, QGridLayout *grid, int row, const Ids &ids);
    bool learning() const;
    int acIndex() const;
    bool on() const;
    quint8 code() const;

private:
    Ids m_ids{};
};

}  // namespace vlm
