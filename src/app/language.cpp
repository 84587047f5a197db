/*
 * Stores the chosen interface language in the settings group beside the main window's position,
 * and resolves the language at startup.
 */
#include "app/language.h"

#include "panels/panelsettings.h"

#include <QSettings>

namespace vlm {

namespace {
// Beside the main window's position.
const QString kGroup = QStringLiteral("mainWindow");
const QString kKey = QStringLiteral("language");
}  // namespace

std::optional<Language> savedLanguage()
{
    SettingsGroup s(kGroup);
    return languageFromWord(s->value(kKey).toString());
}

void saveLanguage(Language language)
{
    SettingsGroup s(kGroup);
    s->setValue(kKey, languageWord(language));
}

Language windowLanguage(std::optional<Language> argument)
{
    if (argument)
        return *argument;
    // A missing or unrecognised stored word gives no value, and the system language is used
    // instead.
    if (const auto saved = savedLanguage())
        return *saved;
    return systemLanguage();
}

}  // namespace vlm
