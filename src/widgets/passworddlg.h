#pragma once
#include <QDialog>

class QLineEdit;
class QPushButton;

// The access-code prompt: one masked field, "确认" as the default button; Enter accepts,
// Esc or the close box cancel.
class CPasswordDlg : public QDialog
{
    Q_OBJECT
public:
    static constexpr int kEditId = 1489;
    static constexpr int kOkId = 1;

    explicit CPasswordDlg(QWidget *parent = nullptr);

    // The text entered when the prompt was accepted; empty before that.
    QString text() const { return m_text; }

    QLineEdit *edit() const { return m_edit; }

public slots:
    void accept() override;

private:
    QLineEdit *m_edit = nullptr;
    QPushButton *m_ok = nullptr;
    QString m_text;
};
