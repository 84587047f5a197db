#pragma once
#include "devices/meter.h"
#include "panels/devicepanel.h"

class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace vlm {

class FactoryGate;
class MeasureGrid;

// What every meter panel shares beyond DevicePanel: the meters' rates and search, the
// settings handlers, confirm-then-run, polling into a measurement grid and the factory
// group behind its gate.
class MeterPanel : public DevicePanel
{
    Q_OBJECT
public:
    bool factoryMode() const;

protected:
    MeterPanel(QWidget *owner, const QString &title);

    using AddressOp = OpResult (*)(ComPort &, long long);
    using ValueOp = OpResult (*)(ComPort &, long long, long long);

    static QStringList rateTexts();
    // The search group with the meters' texts; `hint` beside the rate boxes.
    QGroupBox *makeMeterSearch(SearchProbe probe, const QString &hint);
    QLineEdit *edit(int id, const QString &text);
    QLabel *label(int id, const QString &widest);

    // A settings group: rows of caption, edit, "：5" where the value is a CT ratio, and
    // "设置"; then the buttons of `buttons` side by side. Every button is an operation button.
    struct SettingRow
    {
        QString caption;
        int edit;
        QString text;
        int button;
        bool ct = false;
    };
    QGroupBox *makeSettingsGroup(const QList<SettingRow> &rows, const QList<std::pair<int, QString>> &buttons);
    // Read-back fields under each other with their "读取" button below.
    QGroupBox *makeReadBackGroup(const QList<std::pair<int, QString>> &fields, int buttonId);

    // New address and rate: the connection fields follow a good write. With a question,
    // only after it was answered OK.
    void wireAddressAndBaud(ValueOp setAddress, OpResult (*setBaud)(ComPort &, long long, int),
                            const QString &addressQuestion = {}, const QString &baudQuestion = {});
    // `id` runs `op` on the address of the moment; `onGood` takes a good result.
    void wireOperation(int id, std::function<OpResult(ComPort &, long long)> op,
                       std::function<void(const OpResult &)> onGood = {});
    // The same after `question` was answered OK; with an empty question, without asking.
    void wireConfirmed(int id, const QString &question, AddressOp op);
    // `op` with the number typed in `field` (a non-number counts as out of range).
    void wireValue(int id, int field, const QString &question, ValueOp op);
    // Read-back fields filled from the keys of a good result.
    void wireReadBack(int id, AddressOp op, const QList<std::pair<int, QString>> &fieldKeys);

    // The mode button and the factory group with lock, unlock and calibrate; the gate keeps
    // the group hidden in user mode.
    QGroupBox *makeFactory(int modeId, int groupId, const QList<std::pair<int, AddressOp>> &buttons,
                           QPushButton **modeButton);
    // The meters' window: connection, search and polling on top, new address and rate under
    // the connection, then `middle` side by side (two: the second spans two columns), the
    // grid, and the mode button over the factory group where the model has them.
    void arrange(QGroupBox *link, QGroupBox *search, QGroupBox *poll, QGroupBox *set, const QList<QWidget *> &middle,
                 QWidget *grid, QPushButton *modeButton = nullptr, QGroupBox *factory = nullptr);
    // Polling `read` into the grid.
    void setupMeterPolling(QPushButton *button, const QString &idle, const QString &running, AddressOp read,
                           MeasureGrid *grid);

private:
    // `run` at once without a question, else after OK.
    void askThen(const QString &question, const std::function<void()> &run);

    FactoryGate *m_gate = nullptr;
};

}  // namespace vlm
