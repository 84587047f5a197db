#pragma once
#include <QDialog>

class QLabel;
class QProgressBar;
class QPushButton;

// A progress popup for long transfers: a bar and a centred percent text, no caption text,
// hidden until the user of it shows it. Templates 207..210 differ in their ids and range.
class CBusyDlg : public QDialog
{
    Q_OBJECT
public:
    static constexpr int kFirstTemplate = 207;
    static constexpr int kLastTemplate = 210;

    // templateId must be 207..210.
    explicit CBusyDlg(int templateId, QWidget *parent = nullptr);

    // The program's one popup of a template, made on first use and kept until the
    // application object goes away; nullptr for an unknown template. Every caller gets
    // the same window: a user shows it while its transfer runs and hides it afterwards,
    // and should check isVisible() first if another transfer may hold it (then make a
    // CBusyDlg of its own).
    static CBusyDlg *shared(int templateId);

    static bool isTemplate(int templateId) { return templateId >= kFirstTemplate && templateId <= kLastTemplate; }

    int templateId() const { return m_templateId; }
    int maximum() const;
    int step() const;
    QString percentText() const;

    // Moves the bar and writes "%d%%" of step * 100 / maximum (steps outside the range are
    // held at its ends, so the text never leaves 0%..100%).
    void setStep(int step);

    // Bar at 1 and the text "1%", as a transfer starts.
    void restart();

    // A "停止" button below the text that asks the transfer to stop (hidden by default).
    void setStoppable(bool stoppable);
    QPushButton *stopButton() const { return m_stop; }

    QProgressBar *progressBar() const { return m_bar; }
    QLabel *percentLabel() const { return m_percent; }

signals:
    void stopRequested();

private:
    int m_templateId;
    QProgressBar *m_bar = nullptr;
    QLabel *m_percent = nullptr;
    QPushButton *m_stop = nullptr;
    int m_height = 0;
};
