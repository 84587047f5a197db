#include "panels/panelsettings.h"

#include <QGuiApplication>
#include <QScreen>
#include <QSettings>
#include <QWidget>

namespace vlm {

void rememberPosition(const QString &group, const QWidget *window)
{
    SettingsGroup s(group);
    s->setValue(QStringLiteral("pos"), window->pos());
}

void restorePosition(const QString &group, QWidget *window)
{
    SettingsGroup s(group);
    const QPoint pos = s->value(QStringLiteral("pos")).toPoint();
    if (!s->contains(QStringLiteral("pos")))
        return;
    // A screen that has gone since (a laptop off its dock) must not hide the window.
    for (const QScreen *screen : QGuiApplication::screens())
        if (screen->availableGeometry().contains(pos)) {
            window->move(pos);
            return;
        }
}

}  // namespace vlm
