#pragma once
#include "devices/opresult.h"

#include <QByteArray>
#include <QList>

namespace vlm {
class ComPort;
struct ModelEntry;
}  // namespace vlm

// KX360 temperature and humidity sensor with fire-alarm logic: command codes of its own
// in Modbus framing (8-byte requests, the alarm write 10), calibration offsets and alarm
// limits kept in the sensor.
namespace vlm::kx360 {

enum Command : quint8 {
    Probe = 0x01,
    SetAddress = 0x02,
    ReadMeasurements = 0x04,
    SetBaud = 0x05,
    ReadTempOffset = 0x06,
    WriteTempOffset = 0x07,
    ReadHumOffset = 0x08,
    WriteHumOffset = 0x09,
    ReadAlarm = 0x0A,
    WriteAlarm = 0x0B,
};

const QList<int> &rates();  // 1200 .. 19200; a rate's index is its code

// [address low byte][command] 00 00 00 [last] [CRC].
QByteArray request(long long address, Command command, int last);
QByteArray probeRequest(int address);

// The alarm state: its text and the icon that shows it.
QString stateText(int state);
int stateIcon(int state);

struct Measurements
{
    int state = 0;        // low byte of register 0
    quint16 initial = 0;  // registers 1..4, unsigned, 0.1 units
    quint16 current = 0;
    quint16 difference = 0;
    quint16 humidity = 0;
};
Measurements decodeMeasurements(const QByteArray &reply);
// state (text), icon, initial, current, difference, humidity.
Values format(const Measurements &m);

// Temperature offset: typed in degC, sent as sign-and-magnitude hundredths.
QString tempOffsetRefusal(const QString &typed);  // empty when it may be sent
quint8 tempOffsetByte(const QString &typed);
QString tempOffsetText(quint8 b);  // "%0.1f"
// Humidity offset: whole %RH, sent as sign-and-magnitude tenths.
QString humOffsetRefusal(long long value);
quint8 humOffsetByte(long long value);
QString humOffsetText(quint8 b);  // "%d"

// The alarm parameters as typed: limits as whole numbers, the rate as a decimal.
struct AlarmInput
{
    long long tempUpper = 0;
    long long tempLower = 0;
    long long humUpper = 0;
    long long humLower = 0;
    QString rate;
};
QString alarmRefusal(const AlarmInput &in);                        // the first failed check's text, or empty
QByteArray alarmRequest(long long address, const AlarmInput &in);  // for accepted input
// temp_upper, temp_lower, hum_upper, hum_lower, rate from a good read reply.
Values decodeAlarm(const QByteArray &reply);

// The operations; `address` goes out as its low byte.
bool probe(ComPort &port, int address);
OpResult read(ComPort &port, long long address);
OpResult setAddress(ComPort &port, long long address, long long newAddress);
// The panel's refusal of a new address, empty when it may be set.
QString newAddressRefusal(long long newAddress);
OpResult setBaud(ComPort &port, long long address, int rateIndex);
OpResult readTempOffset(ComPort &port, long long address);
OpResult writeTempOffset(ComPort &port, long long address, const QString &typed);
OpResult readHumOffset(ComPort &port, long long address);
OpResult writeHumOffset(ComPort &port, long long address, long long value);
OpResult readAlarm(ComPort &port, long long address);
OpResult writeAlarm(ComPort &port, long long address, const AlarmInput &in);

// The command line's "kx360".
const ModelEntry &model();

}  // namespace vlm::kx360
