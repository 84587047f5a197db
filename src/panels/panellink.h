#pragma once
#include <QString>

class QComboBox;
class QLineEdit;
class QSpinBox;
class QWidget;

namespace vlm {

// The panel's way to its device: the port, rate and address fields (or, for a dialog
// without them, what useLink gave), and the fields remembered when the panel closes.
class PanelLink
{
public:
    // The form's fields, as the builders made them; any may be nullptr.
    void attach(QComboBox *port, QComboBox *baud, QLineEdit *address);
    void attachPeriod(QLineEdit *period) { m_period = period; }
    // The reply gap of a tcp:// line: shown and set only for such a line.
    void attachGap(QWidget *label, QSpinBox *gap);

    QString portName() const;
    int baudRate() const;
    long long addressValue() const;

    // A dialog without link fields of its own works on these.
    void use(const QString &port, int baud, long long address);
    // Puts a device found elsewhere into the fields (or into use() without fields).
    void fill(const QString &port, int baud, long long address);
    // A search's hit into the rate and address fields.
    void showFound(int baud, int address);

    static void selectBaud(QComboBox *combo, int baud);

    // The port, rate, address and period under a settings group, and back.
    void save(const QString &group) const;
    void restore(const QString &group);

private:
    QComboBox *m_port = nullptr;
    QComboBox *m_baud = nullptr;
    QLineEdit *m_address = nullptr;
    QLineEdit *m_period = nullptr;
    QWidget *m_gapLabel = nullptr;
    QSpinBox *m_gap = nullptr;
    void showGap();
    QString m_usedPort;
    int m_usedBaud = 0;
    long long m_usedAddress = 0;
};

}  // namespace vlm
