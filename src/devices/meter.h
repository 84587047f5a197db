#pragma once
#include "devices/opresult.h"
#include "link/exchange.h"

#include <QByteArray>
#include <QList>
#include <QString>

namespace vlm {
class ComPort;
struct OptionSpec;
struct VerbSpec;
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

// The three phases of the three-phase meters, A, B, C, each voltage, current, power
// factor, active and reactive power, at the offsets both models share.
MeasureTable threePhases();
// A three-phase meter's whole table: the phases, the frequency, the model's `own` word,
// the two energies and the two total powers (sums of the phases, past 16 bits).
MeasureTable threePhaseMeter(const Measure &own);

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

// The command line's verbs the meters share.
using AddressOnly = OpResult (*)(ComPort &, long long);
VerbSpec plainVerb(const char *name, const char *summary, AddressOnly op, const QStringList &keys = {});
VerbSpec factoryVerb(const char *name, const char *summary, AddressOnly op);  // needs --code
QList<VerbSpec> factoryVerbs(AddressOnly lock, AddressOnly unlock, AddressOnly calibrate);
// "clear-energy" and "clear-cycles".
QList<VerbSpec> clearVerbs(AddressOnly clearEnergy, AddressOnly clearCycles);
VerbSpec readVerb(const MeasureTable &table, AddressOnly op);                  // "read [--watch]"
VerbSpec setCtVerb(OpResult (*op)(ComPort &, long long, long long));
VerbSpec setPasswordVerb(OpResult (*op)(ComPort &, long long, long long));
QList<int> rates();  // 1200 .. 19200, every meter's

constexpr int CalibrateFunction = 0x41;
constexpr int CalibrateWord = 0xAA55;

// CT primary current: 5 to 300 in steps of 5.
bool validCt(long long value);
QString ctRefusal();  // "输入数据的范围是5~300之间的5的整数倍"
QString addressRefusal();  // "地址范围是0~255,请重新输入!!!"
QString newAddressRefusal(long long newAddress);  // addressRefusal() outside 0..255, else empty
// The words "%d" of a reply: the CT ratio and cycle values the meters read back.
QString decimal(int value);

// "检验错!" for a wrong check, "读数据失败！" for any other fault.
QString failureText(const Reply &r);

// One Modbus exchange with a meter: the reply must come from the address and for the
// function asked and, with byteCount >= 0, carry that byte count.
Reply send(ComPort &port, const QByteArray &frame, int replyLength, int timeoutMs, int byteCount = -1);

// Writes go only to an address that fits the frame's byte: 300 would change the meter
// at 44. Reads keep the low byte, as every panel does.
bool validAddress(long long address);

// A function-06 write of `value` to `reg` answered by a 7-byte acknowledgement: `good` on
// success, else failureText; refused with addressRefusal() for an address outside 0..255.
OpResult write(ComPort &port, long long address, int reg, int value, const QString &good, int timeoutMs = 1000);
// A write judged by one combined test: `good` or `bad`, nothing else (same address rule).
OpResult writeJudged(ComPort &port, long long address, int function, int reg, int value, const QString &good,
                     const QString &bad, int timeoutMs = 1000);
// The settings every meter takes, each to its own register, with the common texts.
OpResult setAddress(ComPort &port, long long address, int reg, long long newAddress);
OpResult setBaud(ComPort &port, long long address, int reg, int baud);
OpResult setCt(ComPort &port, long long address, int reg, long long ct);
// Password 0..65535; `refusal` is the model's text for one outside.
OpResult setPassword(ComPort &port, long long address, int reg, long long password, const QString &refusal);
// "Ver%d.%d" of two bytes.
QString versionText(int major, int minor);

// Lock (0) and unlock (1) through function 06, calibration through function 0x41 with 0xAA55.
OpResult lock(ComPort &port, long long address, int reg, bool locked, const QString &good, const QString &bad);
OpResult calibrate(ComPort &port, long long address, int reg, int timeoutMs);

// One reply of words read with function 03 or 04: null on failure, with its failure text.
struct WordsRead
{
    Reply reply;
    OpResult failure() const { return OpResult::failed(failureText(reply)); }
    bool good() const { return reply.good(); }
    quint16 word(int offset) const;
    int byte(int offset) const;
};
WordsRead readWords(ComPort &port, long long address, int function, int reg, int count, int timeoutMs);
// The search's probe: one word of `reg` read with function 03.
bool probe(ComPort &port, int address, int reg, int timeoutMs);
// The measurements: `count` words from register 0 (function 04), decoded by `table`.
OpResult readMeasures(ComPort &port, long long address, const MeasureTable &table, int count, int timeoutMs);

}  // namespace vlm::meter
