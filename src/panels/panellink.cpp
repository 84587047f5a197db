#include "panels/panellink.h"

#include "devices/opresult.h"
#include "link/comport.h"
#include "link/portlist.h"
#include "panels/panelsettings.h"

#include <QComboBox>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QFileInfo>
#include <QLineEdit>
#include <QSettings>

namespace vlm {

void PanelLink::attach(QComboBox *port, QComboBox *baud, QLineEdit *address)
{
    m_port = port;
    m_baud = baud;
    m_address = address;
}

void PanelLink::attachGap(QWidget *label, QSpinBox *gap)
{
    m_gapLabel = label;
    m_gap = gap;
    // Visibility is set before connecting, so the spin box matches the current port at once;
    // m_port must already come from attach().
    showGap();
    QObject::connect(m_port, &QComboBox::currentTextChanged, gap, [this] { showGap(); });
    // Only a user's change is stored: showGap sets the value with signals blocked, so refreshing
    // the field never writes the setting back.
    QObject::connect(gap, &QSpinBox::valueChanged, gap, [this](int ms) {
        if (isTcpPortName(portName()))
            setLineGapMs(portName(), ms);
    });
}

void PanelLink::showGap()
{
    const QString port = portName();
    const bool tcp = isTcpPortName(port);
    m_gapLabel->setVisible(tcp);
    m_gap->setVisible(tcp);
    if (tcp) {
        const int ms = lineGapMs(port);
        const QSignalBlocker quiet(m_gap);
        // A stored gap of 0 or less counts as unset, and the port's default gap is shown.
        m_gap->setValue(ms > 0 ? ms : ComPort::TcpGapMs);
    }
}

QString PanelLink::portName() const
{
    if (!m_port)
        return m_usedPort;
    // A chosen entry means its path; typed text is taken as it stands.
    const int i = m_port->currentIndex();
    const QString text = m_port->currentText().trimmed();
    // Typed text equal to the current item's label still counts as choosing that entry, so its
    // data is returned and not the label.
    if (i >= 0 && text == m_port->itemText(i))
        return m_port->itemData(i).toString();
    return text;
}

// With a field attached, the value given to use() is ignored.
int PanelLink::baudRate() const { return m_baud ? int(decimalValue(m_baud->currentText())) : m_usedBaud; }

long long PanelLink::addressValue() const { return m_address ? decimalValue(m_address->text()) : m_usedAddress; }

void PanelLink::use(const QString &port, int baud, long long address)
{
    m_usedPort = port;
    m_usedBaud = baud;
    m_usedAddress = address;
}

void PanelLink::fill(const QString &port, int baud, long long address)
{
    if (!m_port) {
        use(port, baud, address);
        return;
    }
    // Matched by item data, the port's path, not by the label shown.
    const int i = m_port->findData(port);
    if (i >= 0)
        m_port->setCurrentIndex(i);
    else
        m_port->setEditText(port);
    if (m_baud)
        selectBaud(m_baud, baud);
    if (m_address)
        m_address->setText(QString::number(address));
}

void PanelLink::showFound(int baud, int address)
{
    if (m_address)
        m_address->setText(QString::asprintf("%d", address));
    if (m_baud)
        selectBaud(m_baud, baud);
}

void PanelLink::selectBaud(QComboBox *combo, int baud)
{
    // Only a rate listed in the combo is chosen; an unlisted one leaves the selection as it was.
    const int i = combo->findText(QString::number(baud));
    if (i >= 0)
        combo->setCurrentIndex(i);
}

void PanelLink::save(const QString &group) const
{
    // With no field attached there is nothing to save, and the group is not opened.
    if (!m_port && !m_baud && !m_address && !m_period)
        return;
    SettingsGroup s(group);
    if (m_port)
        s->setValue(QStringLiteral("port"), portName());
    if (m_baud)
        s->setValue(QStringLiteral("rate"), m_baud->currentText());
    if (m_address)
        s->setValue(QStringLiteral("address"), m_address->text());
    if (m_period)
        s->setValue(QStringLiteral("period"), m_period->text());
}

void PanelLink::restore(const QString &group)
{
    SettingsGroup s(group);
    const QString port = s->value(QStringLiteral("port")).toString();
    if (m_port && !port.isEmpty()) {
        // A port that has gone since (an adapter unplugged) leaves the first one chosen.
        const int i = m_port->findData(port);
        if (i >= 0)
            m_port->setCurrentIndex(i);
        else if (isTcpPortName(port) || QFileInfo::exists(port))
            m_port->setEditText(port);
    }
    // Only keys that were stored are applied; a missing key leaves the field as it was built.
    if (m_baud && s->contains(QStringLiteral("rate")))
        selectBaud(m_baud, s->value(QStringLiteral("rate")).toInt());
    if (m_address && s->contains(QStringLiteral("address")))
        m_address->setText(s->value(QStringLiteral("address")).toString());
    if (m_period && s->contains(QStringLiteral("period")))
        m_period->setText(s->value(QStringLiteral("period")).toString());
}

}  // namespace vlm
