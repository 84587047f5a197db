#pragma once
#include <QString>
#include <optional>

class QPrinter;
class QWidget;

namespace vlm {

// The kinds of file the dialogs ask for: each starts in the folder last used for it, so a
// new kind (and its settings key in prompt.cpp) goes here.
enum class FileKind { Csv, TrafficLog, Px30Data, Vr40Codes };

// Where a file dialog starts the first time: the user's documents folder (made when missing;
// the home folder when it cannot be), or the folder set here (tests; empty: the real one).
QString documentsFolder();
void setDocumentsFolder(const QString &path);

// Every message box, confirmation and access-code question goes through here, so that
// tests can record the exact texts and give the answers.
class Prompt
{
public:
    virtual ~Prompt() = default;
    virtual void message(QWidget *parent, const QString &text) = 0;
    // OK/Cancel box captioned "警告"; true for OK.
    virtual bool confirm(QWidget *parent, const QString &text) = 0;
    // The access-code prompt; nothing when cancelled.
    virtual std::optional<QString> password(QWidget *parent) = 0;
    // A Yes/No box with its own caption; true for Yes.
    virtual bool ask(QWidget *parent, const QString &text, const QString &caption);
    // The open and save dialogs; empty when cancelled. They start in the folder last used
    // for `kind` (the documents folder the first time) and remember the chosen file's folder.
    // `proposed` is a file name without a folder.
    QString openFileName(QWidget *parent, FileKind kind, const QString &caption, const QString &filter);
    QString saveFileName(QWidget *parent, FileKind kind, const QString &caption, const QString &filter,
                         const QString &proposed);
    // The print dialog (page numbers and selection off) for `printer`; true for OK.
    virtual bool print(QWidget *parent, QPrinter &printer);

    static Prompt &instance();
    // Replaces the service (tests); nullptr restores the message boxes.
    static void install(Prompt *prompt);

protected:
    // The dialogs themselves, starting in `folder`; the chosen path or empty.
    virtual QString askOpenFileName(QWidget *parent, const QString &caption, const QString &filter,
                                    const QString &folder);
    virtual QString askSaveFileName(QWidget *parent, const QString &caption, const QString &filter,
                                    const QString &folder, const QString &proposed);
};

inline void showMessage(QWidget *parent, const QString &text) { Prompt::instance().message(parent, text); }

}  // namespace vlm
