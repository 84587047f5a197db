#pragma once
#include "link/trafficlog.h"

#include <QDialog>
#include <QList>
#include <deque>

class QCheckBox;
class QComboBox;
class QLabel;
class QListView;
class QPushButton;
class QTimer;

namespace vlm {

class TrafficLines;

// The traffic monitor: every exchange on every line, as it happens. It listens to the
// traffic log only while it is open; it takes what came in a batch at each tick of its
// timer, so that a line polled without pause adds a few appends a second to the window,
// never one per exchange. It keeps the entries as they came (bytes, time, verdict) and
// makes a line's text only when the line is shown or saved.
class CTrafficMonitorDlg : public QDialog
{
    Q_OBJECT
public:
    static constexpr int kTickMs = 100;
    static constexpr int kBatch = 2000;    // entries taken a tick at most
    static constexpr int kKept = trafficlog::kCapacity;  // entries the window keeps

    explicit CTrafficMonitorDlg(QWidget *owner = nullptr);
    ~CTrafficMonitorDlg() override;

    // One line: "HH:mm:ss.zzz  PORT  RATE  VERDICT  > HEX  < HEX  (NOTE)". On screen the
    // verdict is in the interface's language; in a saved file it is always one of the words
    // of verdictWord(), for the scripts that read it.
    enum class For { Screen, File };
    static QString lineFor(const TrafficEntry &e, For where = For::Screen);
    // Writes the lines shown (after the filter) to `path`, in the file's words; an error text, or empty.
    QString saveTo(const QString &path) const;
    // Takes what the log holds now (the timer's work; tests call it to skip the wait).
    void takeNew();
    QStringList shownLines() const;
    QStringList savedLines() const;  // the shown ones as saveTo writes them
    int entriesKept() const;

private:
    void setPaused(bool paused);
    void clearAll();
    void refilter();
    void saveAs();
    void showCounts();

    TrafficLines *m_lines = nullptr;
    qint64 m_lastSerial = 0;
    qint64 m_missed = 0;
    QTimer *m_timer = nullptr;
    QComboBox *m_portFilter = nullptr;
    QPushButton *m_pause = nullptr;
    QListView *m_view = nullptr;
    QLabel *m_counts = nullptr;
    bool m_paused = false;
};

}  // namespace vlm
