#pragma once
#include "devices/busscan.h"
#include "link/line.h"

#include <QDialog>
#include <QElapsedTimer>
#include <memory>

class QCheckBox;
class QComboBox;
class QLabel;
class QListWidget;
class QProgressBar;
class QPushButton;
class QSpinBox;
class QTableWidget;

namespace vlm {

// Bus discovery: at every ticked rate (common ones first) and address of a range one probe
// per frame family of the chosen models, their own probes only where a family answers;
// one address a job on the shared line (other windows' exchanges go out between them),
// each device listed as it is found. A found row opens its model's panel with the port,
// rate and address filled in.
class CBusScanDlg : public QDialog
{
    Q_OBJECT
public:
    explicit CBusScanDlg(QWidget *owner = nullptr);
    ~CBusScanDlg() override;

    bool isScanning() const { return m_scanning; }
    // In the order found, whatever order the table is sorted in.
    QList<busscan::Hit> hits() const { return m_hits; }
    // Opens the panel of hits()[index]; nullptr when its model has no panel (yet).
    QDialog *openRow(int index);

signals:
    void finished_();  // the scan ended (done, stopped or the port failed)
    void panelOpened(QDialog *panel);

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void toggle();
    void next();
    void finish(const QString &status);
    void addHit(const busscan::Hit &hit);
    void openTableRow(int row);
    QString portName() const;

    LineClient m_line;
    QComboBox *m_port = nullptr;
    QList<QCheckBox *> m_rateBoxes;
    QList<int> m_rates;
    QSpinBox *m_from = nullptr;
    QSpinBox *m_to = nullptr;
    QSpinBox *m_margin = nullptr;
    QListWidget *m_models = nullptr;
    QCheckBox *m_allModels = nullptr;
    QPushButton *m_start = nullptr;
    QProgressBar *m_progress = nullptr;
    QLabel *m_status = nullptr;
    QTableWidget *m_table = nullptr;

    std::unique_ptr<busscan::Order> m_order;
    QElapsedTimer m_clock;
    busscan::Plan m_plan;
    QString m_scanPort;
    std::shared_ptr<LineClaim> m_claim;
    QList<busscan::Hit> m_hits;
    int m_serial = 0;
    bool m_scanning = false;
};

}  // namespace vlm
