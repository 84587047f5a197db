#pragma once
#include <QString>

class QSettings;
class QWidget;

namespace vlm {

// Where the remembered settings live: an INI file in the user's configuration folder, or
// the file set here (tests use a temporary one; an empty path restores the default).
void setSettingsFile(const QString &path);
QString settingsFile();

// The remembered settings of one group (a panel model, the main window).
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

// A window's position, kept under `group`.
void rememberPosition(const QString &group, const QWidget *window);
void restorePosition(const QString &group, QWidget *window);

}  // namespace vlm
