#pragma once
#include <QList>
#include <QString>

namespace vlm {

// One entry of a panel's port list: what the user reads and the device path it opens.
struct PortChoice
{
    QString label;
    QString path;
};

// The simulated bus first (when one runs), then COM1..COM20 where ports are named that
// way, otherwise the system's serial ports. Pseudo-terminals are never listed: their
// path is typed into the editable list or offered by the simulated bus.
QList<PortChoice> portChoices();

// The demo mode's embedded bus; an empty path removes it.
void setSimulatedBusPath(const QString &path);
QString simulatedBusPath();

}  // namespace vlm
