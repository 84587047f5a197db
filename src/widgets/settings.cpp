/*
 * Resolves the INI path each time a SettingsGroup is made, preferring the path set by
 * setSettingsFile, and gives each group its own QSettings, entered into that group from
 * construction until destruction.
 */
#include "widgets/settings.h"

#include <QDir>
#include <QSettings>
#include <QStandardPaths>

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

}  // namespace vlm
