#pragma once
#include "support/paneldriver.h"
#include "support/simfixture.h"
#include "widgets/prompt.h"

#include <QStringList>
#include <functional>

class QPrinter;

// Records every text a user would be shown and answers questions, so that a test can
// assert the exact messages. Installs itself for its lifetime.
class PromptRecorder : public vlm::Prompt
{
public:
    PromptRecorder() { vlm::Prompt::install(this); }
    ~PromptRecorder() override { vlm::Prompt::install(nullptr); }

    void message(QWidget *, const QString &text) override
    {
        if (onMessage)
            onMessage();
        messages.append(text);
    }
    bool confirm(QWidget *, const QString &text) override
    {
        messages.append(text);
        return confirmAnswer;
    }
    std::optional<QString> password(QWidget *) override { return passwordAnswer; }
    bool ask(QWidget *, const QString &text, const QString &caption) override
    {
        messages.append(text);
        captions.append(caption);
        return askAnswer;
    }
    QString askOpenFileName(QWidget *, const QString &caption, const QString &filter, const QString &folder) override
    {
        captions.append(caption);
        filters.append(filter);
        startFolders.append(folder);
        ++fileQuestions;
        return openAnswer;
    }
    QString askSaveFileName(QWidget *, const QString &caption, const QString &filter, const QString &folder,
                            const QString &proposed) override
    {
        captions.append(caption);
        filters.append(filter);
        startFolders.append(folder);
        proposedNames.append(proposed);
        ++fileQuestions;
        return saveAnswer;
    }
    bool print(QWidget *, QPrinter &printer) override
    {
        if (onPrint)
            onPrint(printer);
        ++printDialogs;
        return printAnswer;
    }

    // Clicks and waits until the operation's message arrives; "<no message>" when none does.
    QString clickForMessage(const PanelDriver &d, int id, int ms = 8000)
    {
        messages.clear();
        d.click(id);
        if (!waitFor([&] { return !messages.isEmpty(); }, ms))
            return QStringLiteral("<no message>");
        return last();
    }

    QString last() const { return messages.isEmpty() ? QString() : messages.last(); }
    QString take()
    {
        const QString t = last();
        messages.clear();
        return t;
    }

    QStringList messages;
    bool confirmAnswer = true;
    std::optional<QString> passwordAnswer;
    bool askAnswer = true;
    QString openAnswer, saveAnswer;  // empty: cancelled
    QStringList captions, filters, proposedNames;
    QStringList startFolders;  // where each open or save dialog started
    bool printAnswer = false;
    int printDialogs = 0;
    int fileQuestions = 0;  // open and save dialogs shown
    std::function<void()> onMessage;  // looks at the window as the message comes up
    std::function<void(QPrinter &)> onPrint;  // sets up the printer as a user would (a PDF file)
};
