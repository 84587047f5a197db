#pragma once
#include "app/prompt.h"
#include "support/paneldriver.h"
#include "support/simfixture.h"

#include <QStringList>

// Records every text a user would be shown and answers questions, so that a test can
// assert the exact messages. Installs itself for its lifetime.
class PromptRecorder : public vlm::Prompt
{
public:
    PromptRecorder() { vlm::Prompt::install(this); }
    ~PromptRecorder() override { vlm::Prompt::install(nullptr); }

    void message(QWidget *, const QString &text) override { messages.append(text); }
    bool confirm(QWidget *, const QString &text) override
    {
        messages.append(text);
        return confirmAnswer;
    }
    std::optional<QString> password(QWidget *) override { return passwordAnswer; }
    std::optional<QString> openFileName(QWidget *) override
    {
        ++fileQuestions;
        return openAnswer;
    }
    std::optional<QString> saveFileName(QWidget *) override
    {
        ++fileQuestions;
        return saveAnswer;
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
    std::optional<QString> openAnswer;
    std::optional<QString> saveAnswer;
    int fileQuestions = 0;
};
