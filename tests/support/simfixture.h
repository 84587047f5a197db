#pragma once
#include "sim/simbus.h"

#include <QString>
#include <QTemporaryDir>
#include <initializer_list>
#include <tuple>

// A simulated bus on a real pseudo-terminal, reached through a link in a temporary
// folder so that it can be unplugged and plugged in again under the same name.
class SimFixture
{
public:
    struct Dev
    {
        const char *model;
        int address;
        int baud;
        const char *options = nullptr;  // words after MODEL:ADDRESS:BAUD, e.g. "config" or "inputs=3F00:config"
    };
    explicit SimFixture(std::initializer_list<Dev> devices, vlm::sim::Timing timing = vlm::sim::Timing::Fast);
    ~SimFixture();

    bool ok() const { return m_ok; }
    QString port() const { return bus.portPath(); }
    // Frames the bus received, as lower-case hex, space-free.
    QStringList framesHex() const;

    vlm::sim::SimBus bus;

private:
    QTemporaryDir m_dir;
    bool m_ok = false;
};

// Turns the event loop until `done` holds or `ms` pass.
bool waitFor(const std::function<bool()> &done, int ms);
