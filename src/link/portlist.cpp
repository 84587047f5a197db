#include "link/portlist.h"

#include <QCoreApplication>
#include <QMutex>
#include <QSerialPortInfo>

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
#ifdef Q_OS_WIN
    for (int i = 1; i <= 20; ++i) {
        const QString name = QStringLiteral("COM%1").arg(i);
        out.append({name, name});
    }
#else
    for (const QSerialPortInfo &info : QSerialPortInfo::availablePorts())
        out.append({info.systemLocation(), info.systemLocation()});
#endif
    return out;
}

}  // namespace vlm
