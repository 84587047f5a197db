#include "widgets/prompt.h"

#include "widgets/passworddlg.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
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
}  // namespace

bool Prompt::ask(QWidget *parent, const QString &text, const QString &caption)
{
    QMessageBox box(QMessageBox::Question, caption, text, QMessageBox::Yes | QMessageBox::No, parent);
    box.button(QMessageBox::Yes)->setText(QCoreApplication::translate("Prompt", "是"));
    box.button(QMessageBox::No)->setText(QCoreApplication::translate("Prompt", "否"));
    return box.exec() == QMessageBox::Yes;
}

QString Prompt::openFileName(QWidget *parent, const QString &caption, const QString &filter)
{
    return QFileDialog::getOpenFileName(parent, caption, QDir::currentPath(), filter);
}

QString Prompt::saveFileName(QWidget *parent, const QString &caption, const QString &filter, const QString &proposed)
{
    return QFileDialog::getSaveFileName(parent, caption, QDir::current().filePath(proposed), filter);
}

bool Prompt::print(QWidget *parent, QPrinter &printer)
{
    QPrintDialog dlg(&printer, parent);
    dlg.setOption(QAbstractPrintDialog::PrintPageRange, false);
    dlg.setOption(QAbstractPrintDialog::PrintSelection, false);
    return dlg.exec() == QDialog::Accepted;
}

Prompt &Prompt::instance() { return g_current ? *g_current : g_boxes; }

void Prompt::install(Prompt *prompt) { g_current = prompt; }

}  // namespace vlm
