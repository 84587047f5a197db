#pragma once
#include "devices/meter.h"

#include <QGroupBox>
#include <QList>
#include <QObject>
#include <functional>

class QDialog;
class QLineEdit;
class QPushButton;

// Pieces the meter panels share: the measurement grid, the factory-mode gate and the
// confirm-then-run of destructive writes.
namespace vlm {

// Read-only fields built from a measurement table: caption, field, unit, laid out in
// columns of the given sizes (the table's order, top to bottom); field i takes the id
// firstId + i.
class MeasureGrid : public QGroupBox
{
    Q_OBJECT
public:
    MeasureGrid(const meter::MeasureTable &table, int firstId, const QList<int> &columnSizes, QWidget *parent);
    // Field i takes ids[i].
    MeasureGrid(const meter::MeasureTable &table, const QList<int> &ids, const QList<int> &columnSizes,
                QWidget *parent);
    const QList<QLineEdit *> &fields() const { return m_fields; }
    QLineEdit *field(const QString &key) const;
    // Each field takes its key's value from a good read.
    void show(const OpResult &r);

private:
    meter::MeasureTable m_table;
    QList<QLineEdit *> m_fields;
};

// The factory mode of a meter panel: its button switches between user mode ("工厂模式")
// and factory mode ("用户模式"), the latter only after the access code. In user mode the
// factory group is hidden, not merely scrolled out of the shrunken window: its buttons
// must not be reachable by the keyboard.
class FactoryGate : public QObject
{
    Q_OBJECT
public:
    FactoryGate(QDialog *window, QPushButton *modeButton, QGroupBox *group);
    bool factoryMode() const { return m_factory; }

private:
    void toggle();
    void setFactory(bool on);

    QDialog *m_window;
    QPushButton *m_button;
    QGroupBox *m_group;
    bool m_factory = false;
};

// Asks `question` (OK/Cancel, "警告"); runs `run` only on OK. True when it ran.
bool confirmThen(QWidget *parent, const QString &question, const std::function<void()> &run);

}  // namespace vlm
