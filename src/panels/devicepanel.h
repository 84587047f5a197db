#pragma once
#include "devices/modeltable.h"
#include "devices/opresult.h"
#include "panels/panelcore.h"
#include "panels/paneljobs.h"
#include "panels/panelpolling.h"
#include "panels/panelsearch.h"
#include "panels/panelvalues.h"

#include <QDialog>
#include <QList>
#include <QStringList>
#include <functional>
#include <memory>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;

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

// The search most models have: the usual captions and texts around the rates, probe and
// progress wording of the model's "search" verb.
SearchSetup standardSearch(const QList<int> &rates, const SearchSpec &search);

// The shape every device panel shares: port, baud and address controls, new address and
// baud, the search with its rate boxes and red status line, continuous reading with good
// and failed counts, one-shot operations on the line of the panel's port (shared with
// every other window on that port), and the close handling (timer stopped, search
// stopped, the panel's hold on the port released). The panel builds the form and hands
// each job to a part of its own: PanelLink (the fields and their remembered values),
// PanelSearch, PanelPolling, PanelJobs, PanelValues (stale values and the trend).
class DevicePanel : public QDialog
{
    Q_OBJECT
public:
    DevicePanel(QWidget *owner, const QString &title);
    ~DevicePanel() override;

    // The fields as the operations read them.
    QString portName() const { return m_core.link.portName(); }
    int baudRate() const { return m_core.link.baudRate(); }
    long long addressValue() const { return m_core.link.addressValue(); }

    bool isPolling() const { return m_polling.isPolling(); }
    // Puts a device found elsewhere (the bus scan) into the port, rate and address fields.
    void fillLink(const QString &port, int baud, long long address) { m_core.link.fill(port, baud, address); }

    // The readings recorded while polling, and the window that plots them ("趋势").
    const TrendData &trend() const { return m_values.trend(); }
    TrendDlg *showTrend() { return m_values.showTrend(windowTitle()); }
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
    void useLink(const QString &port, int baud, long long address) { m_core.link.use(port, baud, address); }

    // Before the form builders run: the ids their controls take.
    void setControlIds(const ControlIds &ids) { m_ids = ids; }
    // The text shown when the port cannot be opened (one-shot operations and jobs).
    void setPortMessage(const QString &text) { m_core.portMessage = text; }
    // What a result tells the user: its message, or the panel's text for a port that
    // cannot be opened.
    QString messageFor(const OpResult &r) const { return m_core.messageFor(r); }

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
    void addOperationButton(QPushButton *button) { m_core.buttons.add(button); }
    // An operation button the panel's own choice rules out (a model without that
    // register) stays disabled whenever the buttons come back.
    void allowButton(QPushButton *button, bool allowed) { m_core.buttons.allow(button, allowed); }

    // A one-shot operation: `op` runs on the line at the panel's rate (or `baudOverride`);
    // then `done` runs here. Without `done`, a non-empty message is shown.
    using Operation = vlm::Operation;
    void runOperation(Operation op, std::function<void(const OpResult &)> done = {}, int baudOverride = 0)
    {
        m_jobs.run(std::move(op), std::move(done), baudOverride);
    }
    // As runOperation; `onGood` takes a good result before its message (if any) is shown,
    // and a failure shows its message.
    void runAndShow(Operation op, std::function<void(const OpResult &)> onGood, int baudOverride = 0)
    {
        m_jobs.runAndShow(std::move(op), std::move(onGood), baudOverride);
    }

    void setupPolling(const PollSetup &setup) { m_polling.setup(setup); }
    void togglePolling() { m_polling.toggle(); }
    void stopPolling() { m_polling.stop(); }
    // An exchange on the line that polling holds, between two of its ticks, the port kept
    // open; `done` gets its result. False, with nothing sent, when polling does not run.
    bool runBesidePolling(Operation op, std::function<void(const OpResult &)> done)
    {
        return m_polling.runBeside(std::move(op), std::move(done));
    }

    // A long job on the line (a log download): while it runs only `button` stays usable.
    // When the job ends by itself the panel keeps that look until endJob().
    void startJob(QPushButton *button, LineJob::Setup setup) { m_jobs.start(button, std::move(setup)); }
    void endJob() { m_jobs.end(); }  // stops the job if it still runs; the buttons come back
    bool inJob() const { return m_jobs.inJob(); }
    bool jobRunning() const { return m_jobs.running(); }

    void toggleSearch() { m_searchPart.toggle(); }
    // Called after a found device's address and rate went into the fields.
    virtual void onSearchFound(int /*baud*/, int /*address*/) {}

    static void selectBaud(QComboBox *combo, int baud) { PanelLink::selectBaud(combo, baud); }
    void setStatus(const QString &text);

    // A field that shows a reading: wide enough for `longest`, greyed while the last read
    // failed to refresh it (its text stays).
    void addValueField(QWidget *field, const QString &longest = {}) { m_values.addValueField(field, longest); }
    void setValuesStale(bool stale) { m_values.setStale(stale); }
    // A field whose numbers go into the trend without being a value field (value fields
    // go in by themselves).
    void addTrendField(QWidget *field) { m_values.addTrendField(field); }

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
    void shutDown();

    // Declared first, so that it outlives the parts: its line client's results never reach
    // a part that has gone.
    PanelCore m_core;
    PanelValues m_values;
    PanelPolling m_polling;
    PanelSearch m_searchPart;
    PanelJobs m_jobs;
    ControlIds m_ids;
    bool m_shownOnce = false;
};

}  // namespace vlm
