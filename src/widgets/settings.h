#pragma once
#include <QString>

class QSettings;

namespace vlm {

// Where the remembered settings live: an INI file in the user's configuration folder, or
// the file set here (tests use a temporary one; an empty path restores the default).
void setSettingsFile(const QString &path);
QString settingsFile();

// The remembered settings of one group (a panel model, the main window, the file dialogs).
class SettingsGroup
{
public:
    explicit SettingsGroup(const QString &group);
    ~SettingsGroup();
    QSettings &operator*() { return *m_settings; }
    QSettings *operator->() { return m_settings; }

private:
    QSettings *m_settings;
};

}  // namespace vlm
