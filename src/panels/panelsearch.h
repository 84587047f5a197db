#pragma once
#include "link/paramsearch.h"
#include "panels/panelcore.h"

#include <QList>
#include <QString>
#include <functional>
#include <memory>

class QCheckBox;
class QLabel;
class QProgressBar;
class QPushButton;

namespace vlm {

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

// The panel's parameter search: one probe (and its confirmation) a line job over the
// ticked rates, the probed rate and address in the red status line, a bar with the time
// left, and a hit put into the link fields.
class PanelSearch
{
public:
    struct Fields
    {
        QPushButton *button = nullptr;
        QList<QCheckBox *> rateBoxes;
        QLabel *status = nullptr;
        QProgressBar *progress = nullptr;
        QLabel *timeLeft = nullptr;
    };

    // `found` runs after a hit went into the fields.
    PanelSearch(PanelCore &core, std::function<void(int baud, int address)> found);
    void attach(const SearchSetup &setup, const Fields &fields);

    bool isRunning() const;
    void toggle();
    // Ends a search that runs: nothing more of it is handled.
    void finish();
    // The panel closes: the search ends and lets go of the port.
    void shutDown();

private:
    void nextProbe();
    void handle(int search, const SearchStep &step);
    void showProgress();
    // A search that ended by its own result: the bar full, no time left.
    void showEnded();
    void setStatus(const QString &text);

    PanelCore &m_core;
    std::function<void(int, int)> m_found;
    SearchSetup m_setup;
    Fields m_fields;
    std::unique_ptr<SearchOrder> m_order;
    QString m_port;
    std::shared_ptr<LineClaim> m_claim;
    qint64 m_startedNs = 0;
    int m_serial = 0;  // steps of a search that a newer one replaced are ignored
    bool m_stopAsked = false;
};

}  // namespace vlm
