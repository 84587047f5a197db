/*
 * Builds a simulated bus from a device list and starts it on a path inside a temporary folder.
 * ok() reports whether every step worked, and the destructor stops the bus.
 */
#include "support/simfixture.h"

#include <QTest>

SimFixture::SimFixture(std::initializer_list<Dev> devices, vlm::sim::Timing timing)
{
    bus.setTiming(timing);
    bool all = true;
    for (const Dev &d : devices) {
        if (d.options) {
            const QString text = QStringLiteral("%1:%2:%3:%4")
                                     .arg(QString::fromLatin1(d.model))
                                     .arg(d.address)
                                     .arg(d.baud)
                                     .arg(QString::fromLatin1(d.options));
            // Once one device fails, `all &&` skips adding the rest. A device with options goes in
            // as text: model M, address 5, baud 9600 and options "config" give "M:5:9600:config".
            all = all && vlm::sim::addDeviceSpec(bus, text, nullptr);
        } else {
            all = all && bus.addDevice(QString::fromLatin1(d.model), d.address, d.baud) != nullptr;
        }
    }
    m_ok = all && m_dir.isValid() && bus.start(m_dir.filePath(QStringLiteral("bus")));
}

SimFixture::~SimFixture() { bus.stop(); }

QStringList SimFixture::framesHex() const
{
    QStringList out;
    for (const auto &f : bus.frameLog())
        out.append(QString::fromLatin1(f.bytes.toHex()));
    return out;
}

bool waitFor(const std::function<bool()> &done, int ms)
{
    return QTest::qWaitFor(done, ms);
}
