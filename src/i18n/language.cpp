/*
 * Turns the words "en" and "zh", the --lang option and the environment or system locale into a
 * Language, and installs the matching translators on the application. State is kept in file-scope
 * globals: g_active starts as Chinese, g_ours holds the English translator once it has loaded, and
 * g_qt with g_qtFile hold Qt's Chinese catalogue. applyLanguage for Chinese installs that
 * catalogue and the Chinese locale only while English has never been installed. The first
 * successful English call removes the Chinese catalogue, loads the embedded English one and makes
 * English permanent; later calls then return true without changing anything.
 */
#include "i18n/language.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLibraryInfo>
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
    // Starts at 1 to skip the program name; each occurrence overwrites `found`, so "--lang en
    // --lang=zh" ends in Chinese, while any bad word stops the scan at once.
    for (int i = 1; i < args.size(); ++i) {
        QString word;
        if (args[i] == QLatin1String("--lang")) {
            if (i + 1 >= args.size()) {
                *error = QStringLiteral("--lang needs en or zh");
                return std::nullopt;
            }
            word = args[++i];
        } else if (args[i].startsWith(QLatin1String("--lang="))) {
            // Skips the seven characters of "--lang="; a bare "--lang=" leaves an empty word,
            // which languageFromWord rejects.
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
        // The first non-empty variable decides, even if its language is not English.
        const QString value = qEnvironmentVariable(name);
        if (value.isEmpty())
            continue;
        // language[_territory][.codeset][@modifier]
        const QString language = value.section(QRegularExpression(QStringLiteral("[_.@]")), 0, 0);
        // "en_US.UTF-8" is cut at the first of _, . or @ to "en" and gives English; "C", "POSIX"
        // or "zh_CN" give Chinese.
        return language == QLatin1String("en") ? Language::English : Language::Chinese;
    }
    return Language::Chinese;
#else
    return QLocale::system().language() == QLocale::English ? Language::English : Language::Chinese;
#endif
}

namespace {
Language g_active = Language::Chinese;
QTranslator *g_ours = nullptr;
QTranslator *g_qt = nullptr;
QString g_qtFile;

void installQtChinese()
{
    // Installs at most once: a loaded catalogue is kept until removeQtChinese.
    if (g_qt)
        return;
    const QString file = findQtChinese(qtTranslationFolders());
    if (file.isEmpty())
        return;
    // Parented to the application so that it is deleted along with it.
    auto *t = new QTranslator(QCoreApplication::instance());
    if (!t->load(file)) {
        delete t;
        return;
    }
    QCoreApplication::installTranslator(t);
    g_qt = t;
    g_qtFile = file;
}

void removeQtChinese()
{
    if (!g_qt)
        return;
    QCoreApplication::removeTranslator(g_qt);
    delete g_qt;
    g_qt = nullptr;
    g_qtFile.clear();
}
}  // namespace

Language activeLanguage() { return g_active; }

QStringList qtTranslationFolders()
{
    return {QLibraryInfo::path(QLibraryInfo::TranslationsPath),
            QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("translations"))};
}

QString findQtChinese(const QStringList &folders)
{
    // "qtbase" as Debian installs it, or "qt", the one catalogue a Windows deployment writes.
    for (const QString &folder : folders)
        for (const QString &name : {QStringLiteral("qtbase_zh_CN.qm"), QStringLiteral("qt_zh_CN.qm")}) {
            const QString file = QDir(folder).filePath(name);
            if (QFileInfo(file).isFile())
                return file;
        }
    return {};
}

QString qtTranslationFile() { return g_qtFile; }

bool applyLanguage(Language language)
{
    if (language == Language::Chinese) {
        // Once English is active, a request for Chinese changes nothing but still reports success.
        if (g_active == Language::Chinese) {
            installQtChinese();
            // Qt's dialogs take their dates, sizes and file types' names from it.
            QLocale::setDefault(QLocale(QLocale::Chinese, QLocale::China));
        }
        return true;
    }
    // One translator for the program's life: the language changes on the next start.
    if (g_ours)
        return true;
    auto *t = new QTranslator(QCoreApplication::instance());
    if (!t->load(QStringLiteral(":/i18n/vlm_en.qm"))) {
        delete t;
        return false;
    }
    // Qt's texts are English in the first place.
    removeQtChinese();
    QLocale::setDefault(QLocale::system());
    QCoreApplication::installTranslator(t);
    g_ours = t;
    g_active = Language::English;
    return true;
}

}  // namespace vlm
