#pragma once
#include <QString>
#include <optional>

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
    // File dialogs: the chosen path, nothing when cancelled. Saving asks before it
    // overwrites.
    virtual std::optional<QString> openFileName(QWidget *parent);
    virtual std::optional<QString> saveFileName(QWidget *parent);

    static Prompt &instance();
    // Replaces the service (tests); nullptr restores the message boxes.
    static void install(Prompt *prompt);
};

inline void showMessage(QWidget *parent, const QString &text) { Prompt::instance().message(parent, text); }

}  // namespace vlm
