#pragma once
#include <QString>
#include <optional>

class QPrinter;
class QWidget;

namespace vlm {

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
    // The open and save dialogs, starting in the current directory; empty when cancelled.
    virtual QString openFileName(QWidget *parent, const QString &caption, const QString &filter);
    virtual QString saveFileName(QWidget *parent, const QString &caption, const QString &filter,
                                 const QString &proposed);
    // The print dialog (page numbers and selection off) for `printer`; true for OK.
    virtual bool print(QWidget *parent, QPrinter &printer);

    static Prompt &instance();
    // Replaces the service (tests); nullptr restores the message boxes.
    static void install(Prompt *prompt);
};

inline void showMessage(QWidget *parent, const QString &text) { Prompt::instance().message(parent, text); }

}  // namespace vlm
