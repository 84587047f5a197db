/*
 * Routes user prompts through a replaceable Prompt: instance() returns the one given to install()
 * or, when there is none, a built-in one based on message boxes and the password dialog. File
 * dialogs start in the folder last used for that kind of file, kept in settings, or else in the
 * documents folder, and remember the chosen folder afterwards. Message boxes get translated button
 * texts in place of the standard ones.
 */
#include "widgets/prompt.h"

#include "widgets/passworddlg.h"
#include "widgets/settings.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>
#include <QMessageBox>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>

namespace vlm {

namespace {
class BoxPrompt : public Prompt
{
public:
    void message(QWidget *parent, const QString &text) override
    {
        QMessageBox box(QMessageBox::NoIcon, QCoreApplication::translate("Prompt", "VLM综合测试软件"), text,
                        QMessageBox::Ok, parent);
        box.button(QMessageBox::Ok)->setText(QCoreApplication::translate("Prompt", "确定"));
        box.exec();
    }
    bool confirm(QWidget *parent, const QString &text) override
    {
        QMessageBox box(QMessageBox::Warning, QCoreApplication::translate("Prompt", "警告"), text,
                        QMessageBox::Ok | QMessageBox::Cancel, parent);
        box.button(QMessageBox::Ok)->setText(QCoreApplication::translate("Prompt", "确定"));
        box.button(QMessageBox::Cancel)->setText(QCoreApplication::translate("Prompt", "取消"));
        return box.exec() == QMessageBox::Ok;
    }
    // nullopt means the prompt was cancelled; an accepted empty entry gives an empty string, not
    // nullopt.
    std::optional<QString> password(QWidget *parent) override
    {
        CPasswordDlg dlg(parent);
        if (dlg.exec() != QDialog::Accepted)
            return std::nullopt;
        return dlg.text();
    }
};

BoxPrompt g_boxes;
Prompt *g_current = nullptr;
QString g_documents;

// Kept with the other remembered settings, a key per kind.
const QString kFolders = QStringLiteral("fileDialogs");
// Each FileKind gets its own settings key, so the CSV folder and the traffic-log folder are
// remembered separately; an unlisted value maps to "other".
QString folderKey(FileKind kind)
{
    switch (kind) {
    case FileKind::Csv: return QStringLiteral("csv");
    case FileKind::TrafficLog: return QStringLiteral("trafficLog");
    case FileKind::Px30Data: return QStringLiteral("px30Data");
    case FileKind::Vr40Codes: return QStringLiteral("vr40Codes");
    }
    return QStringLiteral("other");
}

// Never the current directory: for a program started from a menu that is its install
// folder or "/", where a save fails.
QString startFolder(FileKind kind)
{
    SettingsGroup s(kFolders);
    const QString last = s->value(folderKey(kind)).toString();
    // A remembered folder that no longer exists is ignored.
    if (!last.isEmpty() && QFileInfo(last).isDir())
        return last;
    return documentsFolder();
}

void rememberFolder(FileKind kind, const QString &chosen)
{
    // A cancelled dialog returns an empty path, which leaves the remembered folder as it was.
    if (chosen.isEmpty())
        return;
    SettingsGroup s(kFolders);
    // Stores the directory holding the chosen file, not the file itself.
    s->setValue(folderKey(kind), QFileInfo(chosen).absolutePath());
}
}  // namespace

void setDocumentsFolder(const QString &path) { g_documents = path; }

QString documentsFolder()
{
    // Lookup order: first the folder set by setDocumentsFolder(), then the user's documents
    // location (created when missing), then the home folder.
    if (!g_documents.isEmpty())
        return g_documents;
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (!documents.isEmpty() && QDir().mkpath(documents))
        return documents;
    return QDir::homePath();
}

bool Prompt::ask(QWidget *parent, const QString &text, const QString &caption)
{
    QMessageBox box(QMessageBox::Question, caption, text, QMessageBox::Yes | QMessageBox::No, parent);
    box.button(QMessageBox::Yes)->setText(QCoreApplication::translate("Prompt", "是"));
    box.button(QMessageBox::No)->setText(QCoreApplication::translate("Prompt", "否"));
    return box.exec() == QMessageBox::Yes;
}

QString Prompt::openFileName(QWidget *parent, FileKind kind, const QString &caption, const QString &filter)
{
    const QString path = askOpenFileName(parent, caption, filter, startFolder(kind));
    rememberFolder(kind, path);
    return path;
}

QString Prompt::saveFileName(QWidget *parent, FileKind kind, const QString &caption, const QString &filter,
                             const QString &proposed)
{
    const QString path = askSaveFileName(parent, caption, filter, startFolder(kind), proposed);
    rememberFolder(kind, path);
    return path;
}

QString Prompt::askOpenFileName(QWidget *parent, const QString &caption, const QString &filter, const QString &folder)
{
    return QFileDialog::getOpenFileName(parent, caption, folder, filter);
}

QString Prompt::askSaveFileName(QWidget *parent, const QString &caption, const QString &filter, const QString &folder,
                                const QString &proposed)
{
    // A proposed name is joined to the start folder, so the dialog opens there with the name
    // filled in.
    return QFileDialog::getSaveFileName(parent, caption, proposed.isEmpty() ? folder : QDir(folder).filePath(proposed),
                                        filter);
}

bool Prompt::print(QWidget *parent, QPrinter &printer)
{
    QPrintDialog dlg(&printer, parent);
    // Page-range and selection choices are removed from the dialog.
    dlg.setOption(QAbstractPrintDialog::PrintPageRange, false);
    dlg.setOption(QAbstractPrintDialog::PrintSelection, false);
    return dlg.exec() == QDialog::Accepted;
}

// Without install(), or after install(nullptr), the message-box prompt is used.
Prompt &Prompt::instance() { return g_current ? *g_current : g_boxes; }

void Prompt::install(Prompt *prompt) { g_current = prompt; }

}  // namespace vlm
