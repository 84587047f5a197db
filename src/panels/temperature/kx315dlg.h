#pragma once
#include "devices/kx315.h"
#include "panels/devicepanel.h"

class QLabel;
class QLineEdit;

namespace vlm {

class ReportTable;

// A KX315 sensor: values read once or continuously, address and rate, its clock, and
// the downloads of its two logs into a list. No search; controls of its own ids.
class CKx315Dlg : public DevicePanel
{
    Q_OBJECT
public:
    explicit CKx315Dlg(QWidget *owner);

    enum Id {
        Port = 1407,
        Baud = 1408,
        Address = 1409,
        SyncTime = 1410,
        Temperature = 1411,
        Humidity = 1412,
        DewPoint = 1413,
        ReadOnce = 1414,
        Period = 1270,
        Good = 1415,
        Failed = 1416,
        Poll = 1271,
        NewAddress = 1417,
        SetAddress = 1419,
        NewBaud = 1420,
        SetBaud = 1421,
        ReadRecords = 1423,
        ClearRecords = 1406,
        RecordCount = 1424,
        ReadClock = 1422,
        ReadAverages = 1425,
        ClearAverages = 1418,
        AverageCount = 1426,
        Clock = 1427,
        List = 1098,
        DownloadState = 1428,  // how the last download went: "已读取n/N条，失败k条"
    };

    ReportTable *list() const { return m_list; }

private:
    void showValues(const OpResult &r);
    void toggleDownload(kx315::Log log);
    std::optional<JobStep> downloadStep(kx315::Log log, int index, const OpResult &r);
    QPushButton *downloadButton(kx315::Log log) const;
    QString idleCaption(kx315::Log log) const;
    // Ends the download (by itself or stopped): the buttons come back, the state says how.
    void finishDownload(kx315::Log log);

    QLineEdit *m_temperature = nullptr;
    QLineEdit *m_humidity = nullptr;
    QLineEdit *m_dewPoint = nullptr;
    QLineEdit *m_clock = nullptr;
    QLabel *m_recordCount = nullptr;
    QLabel *m_averageCount = nullptr;
    QPushButton *m_readRecords = nullptr;
    QPushButton *m_readAverages = nullptr;
    ReportTable *m_list = nullptr;
    QLabel *m_downloadState = nullptr;
    long long m_pollAddress = 0;

    // The download under way.
    long long m_downloadAddress = 0;
    int m_downloadCount = 0;
    int m_downloadGood = 0;
    int m_downloadFailed = 0;
};

}  // namespace vlm
