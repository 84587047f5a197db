#include "i18n/language.h"

#include <QCoreApplication>
#include <QLocale>
#include <QRegularExpression>
#include <QTranslator>

namespace vlm {

std::optional<Language> languageFromWord(const QString &word)
{
    if (word == QLatin1String("en"))
        return Language::English;
    if (word == QLatin1String("zh"))
        return Language::Chinese;
    return std::nullopt;
}

QString languageWord(Language language)
{
    return language == Language::English ? QStringLiteral("en") : QStringLiteral("zh");
}

std::optional<Language> languageArgument(const QStringList &args, QString *error)
{
    std::optional<Language> found;
    for (int i = 1; i < args.size(); ++i) {
        QString word;
        if (args[i] == QLatin1String("--lang")) {
            if (i + 1 >= args.size()) {
                *error = QStringLiteral("--lang needs en or zh");
                return std::nullopt;
            }
            word = args[++i];
        } else if (args[i].startsWith(QLatin1String("--lang="))) {
            word = args[i].mid(7);
        } else {
            continue;
        }
        found = languageFromWord(word);
        if (!found) {
            *error = QStringLiteral("--lang must be en or zh, not '%1'").arg(word);
            return std::nullopt;
        }
    }
    return found;
}

Language systemLanguage()
{
#ifdef Q_OS_UNIX
    for (const char *name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const QString value = qEnvironmentVariable(name);
        if (value.isEmpty())
            continue;
        // language[_territory][.codeset][@modifier]
        const QString language = value.section(QRegularExpression(QStringLiteral("[_.@]")), 0, 0);
        return language == QLatin1String("en") ? Language::English : Language::Chinese;
    }
    return Language::Chinese;
#else
    return QLocale::system().language() == QLocale::English ? Language::English : Language::Chinese;
#endif
}

namespace {
Language g_active = Language::Chinese;
}

Language activeLanguage() { return g_active; }

bool applyLanguage(Language language)
{
    if (language == Language::Chinese)
        return true;
    // One translator for the program's life: the language changes on the next start.
    static QTranslator *translator = nullptr;
    if (translator)
        return true;
    auto *t = new QTranslator(QCoreApplication::instance());
    if (!t->load(QStringLiteral(":/i18n/vlm_en.qm"))) {
        delete t;
        return false;
    }
    QCoreApplication::installTranslator(t);
    translator = t;
    g_active = Language::English;
    return true;
}

}  // namespace vlm
