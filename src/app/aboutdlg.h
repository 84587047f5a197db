#pragma once
#include <QDialog>

// The About box: icon, program name with version, the maker's notice and "确定".
class CAboutDlg : public QDialog
{
    Q_OBJECT
public:
    static constexpr int kOkId = 1;

    explicit CAboutDlg(QWidget *parent = nullptr);
};
