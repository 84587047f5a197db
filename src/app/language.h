#pragma once
#include "i18n/language.h"

#include <optional>

namespace vlm {

// The choice of the main window's "语言 / Language" entry, kept with the remembered settings.
std::optional<Language> savedLanguage();
void saveLanguage(Language language);

// vlmtool: --lang wins, then the saved choice, then the system locale.
Language windowLanguage(std::optional<Language> argument);

}  // namespace vlm
