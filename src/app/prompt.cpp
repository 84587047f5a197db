/*
 * Supplies the default Prompt, which shows Qt message boxes, a warning OK/Cancel box and the
 * access-code dialog. Instance() hands out whichever Prompt was last installed, or this default
 * when none is. The two file-dialog methods are shared by every Prompt and turn an empty path into
 * no answer.
 */
#include "app/prompt.h"

#include "app/passworddlg.h"

#include <QCoreApplication>
#include <QFileDialog>
#include <QMessageBox>

namespace vlm {

namespace {
class BoxPrompt : public Prompt
{
public:
    void message(QWidget *parent, const QString &text) override
    {
        QMessageBox box(QMessageBox::NoIcon, QCoreApplication::translate("Prompt", "VLM综合测试软件"), text,
                        QMessageBox::Ok, parent);
        box.setButtonText(QMessageBox::Ok, QCoreApplication::translate("Prompt", "确定"));
        box.exec();
    }
    bool confirm(QWidget *parent, const QString &text) override
    {
        QMessageBox box(QMessageBox::Warning, QCoreApplication::translate("Prompt", "警告"), text,
                        QMessageBox::Ok | QMessageBox::Cancel, parent);
        box.setButtonText(QMessageBox::Ok, QCoreApplication::translate("Prompt", "确定"));
        box.setButtonText(QMessageBox::Cancel, QCoreApplication::translate("Prompt", "取消"));
        // Only the OK button counts as consent; any other way of closing the box gives false.
        return box.exec() == QMessageBox::Ok;
    }
    std::optional<QString> password(QWidget *parent) override
    {
        CPasswordDlg dlg(parent);
        if (dlg.exec() != QDialog::Accepted)
            return std::nullopt;
        return dlg.text();
    }
};

BoxPrompt g_boxes;

// An empty path stands for a cancelled dialog: "" gives nullopt, while "/tmp/a" comes back
// unchanged.
std::optional<QString> chosen(const QString &path)
{
    return path.isEmpty() ? std::nullopt : std::optional<QString>(path);
}
Prompt *g_current = nullptr;
}  // namespace

std::optional<QString> Prompt::openFileName(QWidget *parent)
{
    return chosen(QFileDialog::getOpenFileName(parent));
}

std::optional<QString> Prompt::saveFileName(QWidget *parent)
{
    // No filter and no extension of our own: the name is kept as typed.
    return chosen(QFileDialog::getSaveFileName(parent));
}

Prompt &Prompt::instance() { return g_current ? *g_current : g_boxes; }

// The pointer is only stored, not owned, so the installed object must outlive every call to
// instance().
void Prompt::install(Prompt *prompt) { g_current = prompt; }

}  // namespace vlm
