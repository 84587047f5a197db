/*
 * Builds the masked password prompt and captures its text only on acceptance.
 */
#include "widgets/passworddlg.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

CPasswordDlg::CPasswordDlg(QWidget *parent) : QDialog(parent)
{
    setWindowTitle(tr("请输入密码"));
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);

    m_edit = new QLineEdit(this);
    m_edit->setObjectName(QString::number(kEditId));
    m_edit->setEchoMode(QLineEdit::Password);

    m_ok = new QPushButton(tr("确认"), this);
    m_ok->setObjectName(QString::number(kOkId));
    m_ok->setDefault(true);
    connect(m_ok, &QPushButton::clicked, this, &QDialog::accept);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_ok);
    buttons->addStretch();

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 18, 20, 14);
    layout->setSpacing(14);
    layout->addWidget(m_edit);
    layout->addLayout(buttons);

    setMinimumWidth(226);
    // The field takes focus so typing can start at once.
    m_edit->setFocus();
}

void CPasswordDlg::accept()
{
    // The text is copied before closing, so text() holds the entry only when the user confirmed; a
    // cancelled prompt leaves it as it was.
    m_text = m_edit->text();
    QDialog::accept();
}
