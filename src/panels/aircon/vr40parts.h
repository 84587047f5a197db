#pragma once
#include "devices/vr40frames.h"
#include "panels/devicepanel.h"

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

struct ModelEntry;

// What the VR40 family's panels share: the link, search and set groups, reading fields,
// polling of one read, and the operations of the two-air-conditioner members.
class Vr40FamilyPanel : public DevicePanel
{
    Q_OBJECT
protected:
    using DevicePanel::DevicePanel;

    struct Head
    {
        QGroupBox *link;
        QGroupBox *search;
        QGroupBox *set;
    };
    // `newBaudIndex` -1: no new rate chosen.
    Head makeHead(const ModelEntry &model, SearchProbe probe, int baudIndex, const QString &newAddress,
                  int newBaudIndex);
    // The panel's grid: link, search and polling on top, set and `beside` below them; the
    // rows after are the panel's own.
    QGridLayout *layOut(const Head &head, QGroupBox *poll, QGroupBox *beside);
    QPushButton *operationButton(int id, const QString &caption);
    QLineEdit *readingField(int id, QWidget *parent);
    // Continuous reading of `read` at the panel's address; `show` puts a good result up.
    using Read = std::function<OpResult(ComPort &, long long address)>;
    void setupReading(QPushButton *button, Read read, std::function<void(const OpResult &)> show);

    // Set address: on success the address field takes the new address (and `more` runs).
    void connectSetAddress(std::function<OpResult(ComPort &, long long address, long long newAddress)> op,
                           std::function<void(const OpResult &)> more = {});
    // Set rate from the new-rate list (0 when none is chosen); `follow`: the panel's rate
    // list takes the same entry on success.
    void connectSetBaud(std::function<OpResult(ComPort &, long long address, int baud)> op, bool follow);

    // The two-air-conditioner members' operations, wired to their controls.
    void connectCode(QPushButton *send, const AcCodeControls &code, vr40family::AcCodeOp op);
    // `ac`'s checked id less `firstId` is the air conditioner; a state without a text of
    // its own leaves `text` as it was.
    void connectState(QPushButton *button, QButtonGroup *ac, int firstId, QLabel *text,
                      std::function<OpResult(ComPort &, long long address, int ac)> op);
    void connectVersion(QPushButton *button, std::function<void(const QString &)> show, Read op);
};

}  // namespace vlm
