#include "panels/panelsettings.h"

#include <QDir>
#include <QGuiApplication>
#include <QScreen>
#include <QSettings>
#include <QStandardPaths>
#include <QWidget>

namespace vlm {

namespace {
QString &overridePath()
{
    static QString path;
    return path;
}
}  // namespace

void setSettingsFile(const QString &path) { overridePath() = path; }

QString settingsFile()
{
    if (!overridePath().isEmpty())
        return overridePath();
    return QDir(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation))
        .filePath(QStringLiteral("vlmtest/vlmtest.ini"));
}

SettingsGroup::SettingsGroup(const QString &group) : m_settings(new QSettings(settingsFile(), QSettings::IniFormat))
{
    m_settings->beginGroup(group);
}

SettingsGroup::~SettingsGroup()
{
    m_settings->endGroup();
    delete m_settings;
}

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
