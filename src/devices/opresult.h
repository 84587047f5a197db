#pragma once
#include <QCoreApplication>
#include <QList>
#include <QPair>
#include <QString>
#include <functional>

namespace vlm {

// What a device operation hands back to the panel and to the command line.
enum class Status { Ok, Failed, Refused, PortError };

using Values = QList<QPair<QString, QString>>;

struct OpResult
{
    Status status = Status::Failed;
    QString message;  // the text the user is shown, if any
    Values values;    // formatted as the panel shows them
    QList<Values> rows;  // lists (logs, tables), one entry a row

    bool ok() const { return status == Status::Ok; }
    QString value(const QString &key) const
    {
        for (const auto &kv : values)
            if (kv.first == key)
                return kv.second;
        return {};
    }
    static OpResult good(const QString &msg = {}, Values v = {}) { return {Status::Ok, msg, std::move(v), {}}; }
    static OpResult failed(const QString &msg = {}) { return {Status::Failed, msg, {}, {}}; }
    static OpResult refused(const QString &msg) { return {Status::Refused, msg, {}, {}}; }
};

inline QString portMessage()
{
    return QCoreApplication::translate("Link", "没有发现此串口或此串口被占用");
}
inline OpResult portFailure() { return {Status::PortError, portMessage(), {}, {}}; }
// The port was open and has gone (adapter unplugged); it is reopened when it comes back.
inline QString portGoneMessage()
{
    return QCoreApplication::translate("Link", "串口已断开，等待重新连接");
}
inline OpResult portGoneFailure() { return {Status::Failed, portGoneMessage(), {}, {}}; }

// What a long download or transfer run in one call (the command line's) is told and tells
// while it runs: whether to stop, asked between exchanges and during its pauses, so that
// the exchange on the line always finishes; and each row as it comes. Empty: run to the end.
struct JobControl
{
    std::function<bool()> stopRequested;
    std::function<void(const Values &row)> onRow;

    bool stopped() const { return stopRequested && stopRequested(); }
    void row(const Values &r) const
    {
        if (onRow)
            onRow(r);
    }
    // Sleeps `ms`, or less when a stop is asked for meanwhile; false when stopped.
    bool pause(int ms) const;
};
// The message of a download or transfer that was stopped: "已中断".
QString stoppedMessage();

// Decimal text as the C library reads it: leading blanks, a sign, then digits; the rest
// (or a text without digits) is ignored, so "12ab" is 12 and "abc" is 0. Saturates
// instead of overflowing.
long long decimalValue(const QString &text);

// Sign-and-magnitude word: bit 15 set means negative, bits 0-14 the magnitude.
double signMagnitude(quint16 raw, double unit);

inline quint16 wordAt(const QByteArray &b, int i) { return quint16(quint8(b[i]) << 8 | quint8(b[i + 1])); }

}  // namespace vlm
