#pragma once
#include "devices/opresult.h"
#include "link/exchange.h"

#include <QByteArray>
#include <QList>
#include <QString>

namespace vlm {
class ComPort;
struct OptionSpec;
}  // namespace vlm

// What the electricity meters share: their measurement tables, the 7-byte write
// acknowledgement, the CT-ratio rule and the factory access code.
namespace vlm::meter {

enum class Sign {
    Unsigned,       // a plain 16-bit word
    SignMagnitude,  // bit 15 set: negative
};

// One measured value of a reply: a word at `offset` (or, for a total, the sum of the words
// at `sumOf`), times `scale`, shown with a printf `format`.
struct Measure
{
    QString key;      // the value key: "voltage"
    QString label;    // the panel's caption: "电压："
    QString unit;     // beside the field: "V"; may be empty
    int offset = -1;  // in the reply; -1 for a total
    double scale = 1;
    const char *format = "%d";
    Sign sign = Sign::Unsigned;
    QList<int> sumOf;  // offsets added for a total: it may exceed 65535 and is not cut to 16 bits
};
using MeasureTable = QList<Measure>;

// A word of the reply.
Measure word(const QString &key, const QString &label, const QString &unit, int offset, double scale = 1,
             const char *format = "%d", Sign sign = Sign::Unsigned);
// The sum of words of the reply, shown in "%d".
Measure total(const QString &key, const QString &label, const QString &unit, const QList<int> &offsets);

// The value of one measure in a reply long enough for it (a total keeps its full sum).
double measureValue(const Measure &m, const QByteArray &reply);
QString formatMeasure(const Measure &m, double value);
// Every measure of the table, in the table's order.
Values decodeMeasures(const MeasureTable &table, const QByteArray &reply);
// The widest text a field of that measure must hold.
QString widestText(const Measure &m);

// The factory access code of the meters' factory mode.
QString accessCode();
// Empty when `typed` is the access code (byte for byte, case-sensitive), else "密码错误!".
QString accessRefusal(const QString &typed);
// The command line's "--code CODE" for the factory verbs.
OptionSpec accessCodeOption();

// CT primary current: 5 to 300 in steps of 5.
bool validCt(long long value);
QString ctRefusal();  // "输入数据的范围是5~300之间的5的整数倍"
QString addressRefusal();  // "地址范围是0~255,请重新输入!!!"

// "读数据失败！" for a reply that was missing or short, "检验错!" for any other fault.
QString failureText(const Reply &r);

// One Modbus exchange with a meter: the reply must come from the address and for the
// function asked and, with byteCount >= 0, carry that byte count.
Reply send(ComPort &port, const QByteArray &frame, int replyLength, int timeoutMs, int byteCount = -1);

// A write answered by a 7-byte acknowledgement: `good` on success, else failureText.
OpResult write(ComPort &port, const QByteArray &frame, const QString &good, int timeoutMs = 1000);
// A write judged by one combined test: `good` or `bad`, nothing else.
OpResult writeJudged(ComPort &port, const QByteArray &frame, const QString &good, const QString &bad,
                     int timeoutMs = 1000);

}  // namespace vlm::meter
