#pragma once
#include <QString>
#include <QStringList>
#include <optional>

namespace vlm {

// The interface's language: Chinese is the default and the program's own texts; English
// comes from the embedded translation.
enum class Language { Chinese, English };

// "en" or "zh" (the words of --lang and of the saved setting); nothing for any other word.
std::optional<Language> languageFromWord(const QString &word);
QString languageWord(Language language);

// The value of `--lang WORD` or `--lang=WORD` in a program's arguments. Empty when absent;
// `*error` is set when the option is there but its word is not en or zh.
std::optional<Language> languageArgument(const QStringList &args, QString *error);

// The system locale's choice: English when the messages' language is "en", Chinese for
// anything else (C and POSIX included). LC_ALL, then LC_MESSAGES, then LANG, as POSIX says.
Language systemLanguage();

// Installs the language's translations on the application: for English the program's own
// (false when it could not be loaded), for Chinese Qt's and the Chinese locale, so that Qt's
// dialogs and standard buttons speak it too (missing translations leave them in English).
// Call before any window is built.
bool applyLanguage(Language language);
// Where Qt's own translations are looked for: Qt's installed ones, then the folder
// "translations" beside the program (a Windows install).
QStringList qtTranslationFolders();
// The file of Qt's Chinese texts in the first of `folders` that holds one; empty: none.
QString findQtChinese(const QStringList &folders);
// The file Qt's Chinese texts came from; empty when none was found or the language is English.
QString qtTranslationFile();
// The language installed by applyLanguage (Chinese until then).
Language activeLanguage();

}  // namespace vlm
