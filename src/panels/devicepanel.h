#pragma once
#include "devices/modeltable.h"
#include "devices/opresult.h"
#include "link/line.h"
#include "link/paramsearch.h"
#include "panels/linejob.h"
#include "panels/trendplot.h"

#include <QDialog>
#include <QList>
#include <QPointer>
#include <QStringList>
#include <functional>
#include <memory>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QElapsedTimer;
class QProgressBar;
class QPushButton;
class QTimer;

namespace vlm {

// Control ids shared by every panel; each control's objectName is its id as text.
namespace ids {
constexpr int Port = 1000, Baud = 1001, Address = 1003, Search = 1004, Status = 1005, Period = 1006,
              Good = 1007, Failed = 1008, NewAddress = 1026, SetAddress = 1027, NewBaud = 1028,
              SetBaud = 1029, FirstRateBox = 1102;
}

// Where a panel's controls leave the shared ids (the KX315 has ids of its own).
struct ControlIds
{
    int port = ids::Port, baud = ids::Baud, address = ids::Address, period = ids::Period, good = ids::Good,
        failed = ids::Failed, newAddress = ids::NewAddress, setAddress = ids::SetAddress, newBaud = ids::NewBaud,
        setBaud = ids::SetBaud;
    QString portLabel;  // empty: "串口号："
};

// What a model's search differs in.
struct SearchSetup
{
    QList<int> rates;           // the model's search rates, ascending (one check box each)
    QString hint;               // text beside the check boxes
    QString idleCaption;        // "搜索通讯参数" for most models
    QString progressFormat;     // "正在搜索波特率%d地址%d"
    QString foundFormat;        // "搜索到的参数为:波特率%d地址%d"
    QString notFoundStatus;     // "未搜索到通讯参数"
    SearchProbe probe;          // runs on the worker
};

// The search most models have: the usual captions and texts around the rates, probe and
// progress wording of the model's "search" verb.
SearchSetup standardSearch(const QList<int> &rates, const SearchSpec &search);

// A continuous reading: its button, captions and what one tick does.
struct PollSetup
{
    QPushButton *button = nullptr;
    QString idleCaption;
    QString runningCaption;
    // Read on the user-interface thread when reading starts; a text refuses the start
    // (shown once the port has opened, then the port is closed again).
    std::function<QString()> refusal;
    // Built on the user-interface thread at each tick, run on the worker.
    std::function<std::function<OpResult(ComPort &)>()> makeTick;
    std::function<void(const OpResult &)> onGood;
    std::function<void(const OpResult &)> onFailed;  // may be empty
    std::function<void()> onStart;                   // once reading has started; may be empty
    QString portMessage;  // shown when the port cannot be opened; empty: the panel's
    // Built on the user-interface thread at the start, run on the line once the port is open
    // and before any tick (a count the ticks depend on): a failure shows its message and the
    // reading does not start. May be empty.
    std::function<std::function<OpResult(ComPort &)>()> makeFirstRead;
    std::function<void(const OpResult &)> onFirstRead;  // its good result, before the first tick
};

// The shape every device panel shares: port, baud and address controls, new address and
// baud, the search with its rate boxes and red status line, continuous reading with good
// and failed counts, one-shot operations on the line of the panel's port (shared with
// every other window on that port), and the close handling (timer stopped, search
// stopped, the panel's hold on the port released).
class DevicePanel : public QDialog
{
    Q_OBJECT
public:
    DevicePanel(QWidget *owner, const QString &title);
    ~DevicePanel() override;

    // The fields as the operations read them.
    QString portName() const;
    int baudRate() const;
    long long addressValue() const;

    bool isPolling() const { return m_state == State::Polling; }
    // Puts a device found elsewhere (the bus scan) into the port, rate and address fields.
    void fillLink(const QString &port, int baud, long long address);

    // The readings recorded while polling, and the window that plots them ("趋势").
    const TrendData &trend() const { return m_trend; }
    TrendDlg *showTrend();
    // The group the panel's remembered port, rate, address and period are kept under.
    QString settingsKey() const;

public slots:
    void reject() override;  // Esc: the same close handling as the close box

protected:
    void closeEvent(QCloseEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

    // A dialog that a panel opens, without link controls of its own, works on the panel's
    // port, rate and address.
    void useLink(const QString &port, int baud, long long address);

    // Before the form builders run: the ids their controls take.
    void setControlIds(const ControlIds &ids) { m_ids = ids; }
    // The text shown when the port cannot be opened (one-shot operations and jobs).
    void setPortMessage(const QString &text) { m_portMessage = text; }
    // What a result tells the user: its message, or the panel's text for a port that
    // cannot be opened.
    QString messageFor(const OpResult &r) const
    {
        return r.status == Status::PortError && !m_portMessage.isEmpty() ? m_portMessage : r.message;
    }

    // Form builders; each returns a framed group and remembers its controls.
    QGroupBox *makeLinkGroup(const QStringList &rates, int baudIndex, const QString &address,
                             bool withAddress = true);
    QGroupBox *makeSearchGroup(const SearchSetup &setup);
    QGroupBox *makeSetGroup(const QStringList &rates, const QString &newAddress, int newBaudIndex);
    QGroupBox *makePollGroup(const QString &period, QPushButton *extraButton = nullptr,
                             QPushButton *pollButton = nullptr);
    QPushButton *makeButton(int id, const QString &caption);
    // A button that sends frames: made as makeButton, held back with the others.
    QPushButton *makeOperationButton(int id, const QString &caption);
    static QString idText(int id) { return QString::number(id); }
    // The rates as the baud lists show them.
    static QStringList baudTexts(const QList<int> &rates);

    // Buttons that send frames: disabled while anything else uses the port.
    void addOperationButton(QPushButton *button);
    // An operation button the panel's own choice rules out (a model without that
    // register) stays disabled whenever the buttons come back.
    void allowButton(QPushButton *button, bool allowed);

    // A one-shot operation: `op` runs on the line at the panel's rate (or `baudOverride`);
    // then `done` runs here. Without `done`, a non-empty message is shown.
    using Operation = std::function<OpResult(ComPort &)>;
    void runOperation(Operation op, std::function<void(const OpResult &)> done = {}, int baudOverride = 0);
    // As runOperation; `onGood` takes a good result before its message (if any) is shown,
    // and a failure shows its message.
    void runAndShow(Operation op, std::function<void(const OpResult &)> onGood, int baudOverride = 0);

    void setupPolling(const PollSetup &setup);
    void togglePolling();
    void stopPolling();
    // An exchange on the line that polling holds, between two of its ticks, the port kept
    // open; `done` gets its result. False, with nothing sent, when polling does not run.
    bool runBesidePolling(Operation op, std::function<void(const OpResult &)> done);

    // A long job on the line (a log download): while it runs only `button` stays usable.
    // When the job ends by itself the panel keeps that look until endJob().
    void startJob(QPushButton *button, LineJob::Setup setup);
    void endJob();  // stops the job if it still runs; the buttons come back
    bool inJob() const { return m_state == State::Job; }
    bool jobRunning() const { return m_job && m_job->isRunning(); }

    void toggleSearch();
    // Called after a found device's address and rate went into the fields.
    virtual void onSearchFound(int /*baud*/, int /*address*/) {}

    void selectBaud(QComboBox *combo, int baud);
    void setStatus(const QString &text);

    // A field that shows a reading: wide enough for `longest`, greyed while the last read
    // failed to refresh it (its text stays).
    void addValueField(QWidget *field, const QString &longest = {});
    void setValuesStale(bool stale);
    // A field whose numbers go into the trend without being a value field (value fields
    // go in by themselves).
    void addTrendField(QWidget *field) { m_trendFields.append(field); }

    QComboBox *m_port = nullptr;
    QComboBox *m_baud = nullptr;
    QLineEdit *m_address = nullptr;
    QPushButton *m_searchButton = nullptr;
    QLabel *m_status = nullptr;
    QList<QCheckBox *> m_rateBoxes;
    QLineEdit *m_newAddress = nullptr;
    QPushButton *m_setAddress = nullptr;
    QComboBox *m_newBaud = nullptr;
    QPushButton *m_setBaud = nullptr;
    QLineEdit *m_period = nullptr;
    QLabel *m_good = nullptr;
    QLabel *m_failed = nullptr;
    QLabel *m_lineState = nullptr;  // says when the port has gone while polling
    QProgressBar *m_searchProgress = nullptr;
    QLabel *m_searchTimeLeft = nullptr;
    QPushButton *m_trendButton = nullptr;

private:
    enum class State { Idle, Busy, Polling, Searching, Job };
    void setState(State s);
    void updateButtons();
    void pollTick();
    void armPollTimer(int atLeastMs);
    void showLineState(bool gone);
    void nextProbe();
    void handleSearchStep(int search, const SearchStep &step);
    void showSearchProgress();
    void finishSearch();
    void shutDown();
    void recordTrend();
    void restoreSettings();
    void saveSettings() const;

    LineClient m_line;
    ControlIds m_ids;
    QString m_portMessage;
    QString m_linkPort;  // useLink()
    int m_linkBaud = 0;
    long long m_linkAddress = 0;
    LineJob *m_job = nullptr;
    QPushButton *m_jobButton = nullptr;
    State m_state = State::Idle;
    QList<QPushButton *> m_operationButtons;
    QList<QPushButton *> m_ruledOut;
    QList<QWidget *> m_valueFields;
    QList<QWidget *> m_trendFields;
    TrendData m_trend;
    QPointer<TrendDlg> m_trendDlg;
    bool m_shownOnce = false;

    PollSetup m_poll;
    QTimer *m_timer = nullptr;
    QString m_pollPort;
    std::shared_ptr<LineClaim> m_pollClaim;
    int m_pollBaud = 0;
    int m_pollPeriodMs = 0;
    qint64 m_pollStartedNs = 0;  // when the running tick went out
    bool m_pollInFlight = false;
    int m_pollRun = 0;  // results of an earlier run are ignored
    int m_goodCount = 0;
    int m_failedCount = 0;

    SearchSetup m_search;
    std::unique_ptr<SearchOrder> m_searchOrder;
    QString m_searchPort;
    std::shared_ptr<LineClaim> m_searchClaim;
    qint64 m_searchStartedNs = 0;
    int m_searchSerial = 0;  // steps of a search that a newer one replaced are ignored
    bool m_searchStopAsked = false;
};

}  // namespace vlm
