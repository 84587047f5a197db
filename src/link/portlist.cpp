/*
 * Builds the port list a panel offers: the simulated bus path, kept under a mutex, comes first,
 * then the system's present ports, which on Windows are merged into a fixed COM1..COM20 range.
 */
#include "link/portlist.h"

#include "link/serialdevice.h"

#include <QCoreApplication>
#include <QMutex>

namespace vlm {

namespace {
QMutex g_mutex;
QString g_simPath;
}  // namespace

void setSimulatedBusPath(const QString &path)
{
    QMutexLocker lock(&g_mutex);
    g_simPath = path;
}

QString simulatedBusPath()
{
    QMutexLocker lock(&g_mutex);
    return g_simPath;
}

QList<PortChoice> portChoices()
{
    QList<PortChoice> out;
    const QString sim = simulatedBusPath();
    if (!sim.isEmpty())
        out.append({QCoreApplication::translate("Link", "模拟总线 %1").arg(sim), sim});
    const QList<serialdevice::PresentPort> present = serialdevice::presentPorts();
#ifdef Q_OS_WIN
    // COM1..COM20 always, the present ones with what the system calls them; a present
    // port above COM20 after them.
    auto label = [](const serialdevice::PresentPort &p) {
        return p.description.isEmpty() ? p.name : QStringLiteral("%1 %2").arg(p.name, p.description);
    };
    for (int i = 1; i <= 20; ++i) {
        const QString name = QStringLiteral("COM%1").arg(i);
        QString text = name;
        // A present port shows its description after the name, as in "COM3 USB-SERIAL CH340".
        for (const auto &p : present)
            if (p.name == name)
                text = label(p);
        out.append({text, name});
    }
    for (const auto &p : present)
        if (p.name.mid(3).toInt() > 20)
            out.append({label(p), p.name});
#else
    for (const auto &p : present)
        out.append({p.name, p.name});
#endif
    return out;
}

}  // namespace vlm
