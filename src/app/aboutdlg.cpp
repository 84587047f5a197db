/*
 * Builds the fixed-size About box. The icon is on the left, the name and notice are stacked beside
 * it, and the default button closes the dialog through accept.
 */
#include "app/aboutdlg.h"

#include "widgets/resources.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QVBoxLayout>

CAboutDlg::CAboutDlg(QWidget *parent) : QDialog(parent)
{
    // Called first so that the :/res/app.png resource loaded below is available.
    vlm::initResources();
    setObjectName(QStringLiteral("aboutDlg"));
    setWindowTitle(tr("关于 VLM综合测试软件"));
    // Removes the title-bar help button that Qt adds to dialogs by default.
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);

    auto *icon = new QLabel(this);
    icon->setObjectName(QStringLiteral("aboutIcon"));
    icon->setPixmap(QPixmap(QStringLiteral(":/res/app.png"))
                        .scaled(48, 48, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    icon->setAlignment(Qt::AlignTop);

    auto *name = new QLabel(tr("VLM综合测试软件 2.0.8版"), this);
    name->setObjectName(QStringLiteral("aboutName"));
    auto *notice = new QLabel(tr("现场设备调试与检测工具，版权所有，保留一切权利。"), this);
    notice->setObjectName(QStringLiteral("aboutNotice"));

    auto *ok = new QPushButton(tr("确定"), this);
    // The button's object name is kOkId as digits, which is "1".
    ok->setObjectName(QString::number(kOkId));
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);

    auto *texts = new QVBoxLayout;
    texts->addWidget(name);
    texts->addWidget(notice);
    texts->addStretch();

    auto *okColumn = new QVBoxLayout;
    okColumn->addWidget(ok);
    okColumn->addStretch();

    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(16, 14, 12, 14);
    layout->setSpacing(14);
    layout->addWidget(icon);
    layout->addLayout(texts, 1);
    layout->addLayout(okColumn);
    // SetFixedSize fixes the dialog at the layout's size hint, so the user cannot resize it.
    layout->setSizeConstraint(QLayout::SetFixedSize);
}
