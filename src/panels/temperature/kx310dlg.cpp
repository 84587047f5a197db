/*
 * Builds a polling-only panel for a temperature and humidity sensor. The variant chooses the
 * title, the id of the poll button and whether a third dew-point field exists. There is no
 * read-once button: each poll tick calls kx310::read and onGood fills the read-only fields.
 */
#include "panels/temperature/kx310dlg.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace vlm {

CKx310Dlg::CKx310Dlg(QWidget *owner, kx310::Variant variant)
    : DevicePanel(owner, variant == kx310::Variant::V63 ? QStringLiteral("KX310(V63.1)") : QStringLiteral("KX310")),
      m_variant(variant)
{
    const bool v63 = variant == kx310::Variant::V63;
    const QStringList rates{QStringLiteral("1200"), QStringLiteral("2400"), QStringLiteral("4800"),
                            QStringLiteral("9600"), QStringLiteral("19200")};
    auto *link = makeLinkGroup(rates, 3, QStringLiteral("0"));
    // The V63 variant moves the button to its own id because DewPointId reuses PlainButtonId.
    auto *button = makeButton(v63 ? V63ButtonId : PlainButtonId, tr("开始监测"));
    auto *poll = makePollGroup(QStringLiteral("500"), nullptr, button);

    auto *values = new QGroupBox(this);
    auto *grid = new QGridLayout(values);
    // The lambda captures grid and values by reference and is only called during construction,
    // while both are still in scope.
    auto field = [&](int id, const QString &name, const QString &unit, int row) {
        auto *edit = new QLineEdit(values);
        edit->setObjectName(idText(id));
        edit->setReadOnly(true);
        grid->addWidget(new QLabel(name, values), row, 0);
        grid->addWidget(edit, row, 1);
        grid->addWidget(new QLabel(unit, values), row, 2);
        return edit;
    };
    m_temperature = field(TemperatureId, tr("温度："), tr("℃"), 0);
    m_humidity = field(HumidityId, tr("湿度："), tr("%RH"), 1);
    addValueField(m_temperature, QStringLiteral("-3276.8"));
    addValueField(m_humidity, QStringLiteral("6553.5"));
    // For the plain variant m_dewPoint stays null, and onGood checks for that before writing to
    // it.
    if (v63) {
        m_dewPoint = field(DewPointId, tr("露点："), tr("℃"), 2);
        addValueField(m_dewPoint, QStringLiteral("-327.68"));
    }

    auto *row = new QHBoxLayout(this);
    row->addWidget(link);
    row->addWidget(poll);
    row->addWidget(values);

    PollSetup setup;
    setup.button = button;
    setup.idleCaption = tr("开始监测");
    setup.runningCaption = tr("停止监测");
    setup.makeTick = [this]() -> Operation {
        const long long address = addressValue();  // read anew at every tick
        // The inner operation captures only the variant and the address, never the panel itself.
        const kx310::Variant v = m_variant;
        return [v, address](ComPort &port) { return kx310::read(port, v, address); };
    };
    setup.onGood = [this](const OpResult &r) {
        m_temperature->setText(r.value(QStringLiteral("temperature")));
        m_humidity->setText(r.value(QStringLiteral("humidity")));
        if (m_dewPoint)
            m_dewPoint->setText(r.value(QStringLiteral("dewpoint")));
    };
    setupPolling(setup);
}

}  // namespace vlm
