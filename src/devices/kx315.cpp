/*
 * Drives the KX315 temperature, humidity and dew-point sensor: it builds Modbus requests, runs
 * each exchange with a fixed reply length, timeout, CRC16 and reply matcher, decodes register
 * words and BCD clock bytes, and maps failures to the panel's texts. Two logs, measurement records
 * and hourly averages, are described by LogLayout entries that every log request and decode goes
 * through. downloadLog reads the count first, then reads one record per exchange from index 0,
 * pausing before each through JobControl and stopping at the first failure or stop request. The
 * rest builds the "kx315" command-line model, whose verbs wrap these operations.
 */
#include "devices/kx315.h"

#include "devices/modeltable.h"
#include "link/exchange.h"
#include "link/modbusframe.h"
#include "link/numbers.h"


namespace vlm::kx315 {

namespace {
struct Tr
{
    Q_DECLARE_TR_FUNCTIONS(Kx315)
};

constexpr int AddressRegister = 0x8000, BaudRegister = 0x8001, ClockRegister = 0x9000;

// The texts of a one-shot exchange that failed: the wait, the read, the check. A reply
// from another address or for another function is as good as none.
QString failureText(const Reply &r)
{
    switch (r.outcome) {
    case Outcome::ShortRead: return Tr::tr("读取数据失败");
    case Outcome::WrongCheck: return Tr::tr("校验错误");
    default: return Tr::tr("读数据失败！");
    }
}

// The texts of the count and the clock setting, which read a fixed count of bytes.
QString countedFailureText(const Reply &r)
{
    return r.outcome == Outcome::WrongCheck ? Tr::tr("校验错误!") : Tr::tr("接收到的数据个数错误!");
}

// A register write is answered by its echo: address, function, register and value.
ReplyMatch echoOf(const QByteArray &request)
{
    // The first six bytes are captured by value, so the matcher does not depend on the request
    // outliving it; the two CRC bytes are left to Check::Crc16.
    return [head = request.left(6)](const QByteArray &r) { return r.left(6) == head; };
}

Reply write(ComPort &port, const QByteArray &request)
{
    // A function-06 request and its echo are both 8 bytes: a 6-byte head plus the CRC.
    return exchange(port, {request, 8, 500, Check::Crc16, echoOf(request)});
}

// Only read passes its own timeout; the clock, count and record reads use the 500 ms default.
Reply readRegisters(ComPort &port, const QByteArray &request, int registers, int replyLength, int timeoutMs = 500)
{
    return exchange(port, {request, replyLength, timeoutMs, Check::Crc16, modbusReadReply(request, registers)});
}

QString timeText(int year, int month, int day, int hour, int minute, int second)
{
    // The year is padded with spaces, not zeros; the other fields get two digits with a leading
    // zero.
    return QString::asprintf("%4d-%02d-%02d %02d:%02d:%02d", year, month, day, hour, minute, second);
}
}  // namespace

const QList<int> &rates()
{
    // The order matters: setBaud sends a rate's place in this list, so 2400 goes out as 0, 4800 as
    // 1 and 9600 as 2.
    static const QList<int> r{2400, 4800, 9600};
    return r;
}

const LogLayout &layout(Log log)
{
    // Records use 5 registers each, giving 3 + 10 + 2 = 15 reply bytes; averages use 4 registers,
    // giving 13.
    static const LogLayout records{0x8006, 0x2000, 5, 15, 50};
    static const LogLayout averages{0x8007, 0x5000, 4, 13, 100};
    return log == Log::Records ? records : averages;
}

// Three input registers from 0 (temperature, humidity, dew point) give the 3 + 6 + 2 = 11-byte
// reply that read expects.
QByteArray readRequest(long long address) { return modbusRequest(address, 0x04, 0, 3); }

QByteArray setAddressRequest(long long address, int newAddress)
{
    return modbusRequest(address, 0x06, AddressRegister, newAddress);
}

QByteArray setBaudRequest(long long address, int rateIndex)
{
    return modbusRequest(address, 0x06, BaudRegister, rateIndex);
}

QByteArray countRequest(long long address, Log log)
{
    return modbusRequest(address, 0x03, layout(log).countRegister, 1);
}

QByteArray clearRequest(long long address, Log log)
{
    // Clearing a log writes 0 to the same register its count is read from.
    return modbusRequest(address, 0x06, layout(log).countRegister, 0);
}

// Four registers give 3 + 8 + 2 = 13 reply bytes; readClock takes its six BCD fields from byte 4,
// one past the first data byte.
QByteArray clockRequest(long long address) { return modbusRequest(address, 0x03, ClockRegister, 4); }

QByteArray syncRequest(long long address, const QDateTime &local)
{
    const QDate d = local.date();
    const QTime t = local.time();
    // The eight data bytes follow the register count directly, with no byte count: a fixed leading
    // byte, then six BCD fields from the year's last two digits to the second, then a zero. For
    // example, 2025 goes out as toBcd(25).
    return crcFrame({int(address & 0xFF), 0x10, 0x90, 0x00, 0x00, 0x04, 0x20, toBcd(d.year() - 2000), toBcd(d.month()),
                     toBcd(d.day()), toBcd(t.hour()), toBcd(t.minute()), toBcd(t.second()), 0x00});
}

QByteArray recordRequest(long long address, Log log, int index)
{
    const LogLayout &l = layout(log);
    // Record n starts n record-lengths past the base. For example, record 3 of the measurement log
    // starts at 0x2000 + 5 * 3 = 0x200F.
    return modbusRequest(address, 0x03, l.base + l.registers * index, l.registers);
}

// The raw word is read as two's complement: 0xFFF6 is -10, which gives -1.0 with a 0.1 unit.
double signedValue(quint16 raw, double unit) { return qint16(raw) * unit; }

Values decodeValues(const QByteArray &reply)
{
    // The sign sits in bit 15 of every value: a dew point of 80.00 degC is 8000, not negative.
    return {{QStringLiteral("temperature"), QString::asprintf("%0.1f", signedValue(wordAt(reply, 3), 0.1))},
            {QStringLiteral("humidity"), QString::asprintf("%0.1f", wordAt(reply, 5) * 0.1)},
            {QStringLiteral("dewpoint"), QString::asprintf("%0.1f", signedValue(wordAt(reply, 7), 0.01))}};
}

QString bcdTime(const QByteArray &bytes, int at, int fields)
{
    int f[6] = {0, 0, 0, 0, 0, 0};
    for (int i = 0; i < fields && i < 6; ++i)
        f[i] = fromBcd(quint8(bytes[at + i]));
    // An average record holds no minute or second: they read 00, not whatever came last.
    return timeText(2000 + f[0], f[1], f[2], f[3], f[4], f[5]);
}

Values decodeRecord(Log log, int index, const QByteArray &reply)
{
    // Measurement records carry six BCD time bytes and averages four, so the temperature word
    // starts at byte 9 or byte 7, with the humidity two bytes after it. "% 0.1f" gives positive
    // values a leading space, so they line up with negative ones.
    const int fields = log == Log::Records ? 6 : 4;
    const int value = 3 + fields;
    return {{QStringLiteral("index"), QString::asprintf("%d", index)},
            {QStringLiteral("time"), bcdTime(reply, 3, fields)},
            {QStringLiteral("temperature"), QString::asprintf("% 0.1f", signedValue(wordAt(reply, value), 0.1))},
            {QStringLiteral("humidity"), QString::asprintf("% 0.1f", wordAt(reply, value + 2) * 0.1)}};
}

QString addressRefusal(long long address)
{
    // Every operation except readLogRecord checks the address first and refuses before any
    // exchange.
    return address < 0 || address > 255 ? Tr::tr("地址范围请输入0-255") : QString();
}

OpResult read(ComPort &port, long long address, int timeoutMs)
{
    if (const QString why = addressRefusal(address); !why.isEmpty())
        return OpResult::refused(why);
    const Reply r = readRegisters(port, readRequest(address), 3, 11, timeoutMs);
    if (!r.good())
        return OpResult::failed(failureText(r));
    return OpResult::good({}, decodeValues(r.bytes));
}

QString newAddressRefusal(long long newAddress)
{
    return newAddress < 0 || newAddress > 255 ? Tr::tr("地址范围为0~255,请正确输入!!!") : QString();
}

OpResult setAddress(ComPort &port, long long address, long long newAddress)
{
    if (const QString why = addressRefusal(address); !why.isEmpty())
        return OpResult::refused(why);
    if (const QString why = newAddressRefusal(newAddress); !why.isEmpty())
        return OpResult::refused(why);
    const Reply r = write(port, setAddressRequest(address, int(newAddress)));
    // A short or surplus reply gets the shared failure text. Any other failure, such as a bad CRC
    // or an echo that does not match, is reported as a failed address setting.
    if (r.shortReply() || r.outcome == Outcome::Surplus)
        return OpResult::failed(failureText(r));
    return r.good() ? OpResult::good(Tr::tr("地址设置成功")) : OpResult::failed(Tr::tr("设置地址失败"));
}

OpResult setBaud(ComPort &port, long long address, int rateIndex)
{
    if (const QString why = addressRefusal(address); !why.isEmpty())
        return OpResult::refused(why);
    const Reply r = write(port, setBaudRequest(address, rateIndex));
    return r.good() ? OpResult::good(Tr::tr("波特率设置成功")) : OpResult::failed(failureText(r));
}

OpResult readClock(ComPort &port, long long address)
{
    if (const QString why = addressRefusal(address); !why.isEmpty())
        return OpResult::refused(why);
    const Reply r = readRegisters(port, clockRequest(address), 4, 13);
    if (!r.good())
        return OpResult::failed(failureText(r));
    return OpResult::good({}, {{QStringLiteral("time"), bcdTime(r.bytes, 4, 6)}});
}

OpResult syncTime(ComPort &port, long long address, const QDateTime &local)
{
    if (const QString why = addressRefusal(address); !why.isEmpty())
        return OpResult::refused(why);
    const QByteArray request = syncRequest(address, local);
    // The 7-byte answer is matched only on the address byte and function 0x10, with a 1000 ms
    // wait; bytes 3 and 4 must then both be zero.
    const Reply r = exchange(port, {request, 7, 1000, Check::Crc16, modbusReply(quint8(request[0]), 0x10)});
    if (!r.good())
        return OpResult::failed(countedFailureText(r));
    if (r.bytes[3] != 0 || r.bytes[4] != 0)
        return OpResult::failed(Tr::tr("同步失败!"));
    // The time reported is the one that was sent, not a value read back from the device.
    return OpResult::good(Tr::tr("同步时间成功"),
                          {{QStringLiteral("time"), local.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))}});
}

OpResult clearLog(ComPort &port, long long address, Log log)
{
    if (const QString why = addressRefusal(address); !why.isEmpty())
        return OpResult::refused(why);
    const Reply r = write(port, clearRequest(address, log));
    if (!r.good())
        return OpResult::failed(failureText(r));
    return OpResult::good(log == Log::Records ? Tr::tr("成功清除记录") : Tr::tr("成功清除平均值记录"));
}

OpResult readLogCount(ComPort &port, long long address, Log log)
{
    if (const QString why = addressRefusal(address); !why.isEmpty())
        return OpResult::refused(why);
    const Reply r = readRegisters(port, countRequest(address, log), 1, 7);
    if (!r.good())
        return OpResult::failed(countedFailureText(r));
    const int reported = wordAt(r.bytes, 3);
    // "count" is capped at kMaxRecords and is what downloadLog reads; "reported" keeps the
    // device's raw word, so the two differ when the log holds more than the cap.
    return OpResult::good({}, {{QStringLiteral("count"), QString::number(std::min(reported, kMaxRecords))},
                               {QStringLiteral("reported"), QString::number(reported)}});
}

// No address check is made here; downloadLog reaches this only after readLogCount has checked the
// address.
OpResult readLogRecord(ComPort &port, long long address, Log log, int index)
{
    const LogLayout &l = layout(log);
    const Reply r = readRegisters(port, recordRequest(address, log, index), l.registers, l.replyLength);
    if (!r.good())
        return OpResult::failed(failureText(r));
    OpResult ok = OpResult::good();
    ok.rows.append(decodeRecord(log, index, r.bytes));
    return ok;
}

Values downloadSummary(int count, int reported, int good, int failed)
{
    return {{QStringLiteral("count"), QString::number(count)},
            {QStringLiteral("reported"), QString::number(reported)},
            {QStringLiteral("good"), QString::number(good)},
            {QStringLiteral("failed"), QString::number(failed)}};
}

OpResult downloadLog(ComPort &port, long long address, Log log, const JobControl &job)
{
    const OpResult head = readLogCount(port, address, log);
    if (!head.ok())
        return head;
    const int count = head.value(QStringLiteral("count")).toInt();
    const int reported = head.value(QStringLiteral("reported")).toInt();
    OpResult out = OpResult::good();
    int failed = 0;
    for (int n = 0; n < count; ++n) {
        // Before the first record, the wait adds kCountPauseMs to the log's own pause; after that
        // it is 50 ms per measurement record or 100 ms per average. A false return from pause
        // means the job was stopped.
        if (!job.pause(n == 0 ? kCountPauseMs + layout(log).pauseMs : layout(log).pauseMs)) {
            out.status = Status::Failed;
            out.message = stoppedMessage();
            break;
        }
        const OpResult rec = readLogRecord(port, address, log, n);
        if (!rec.ok()) {
            // A record that did not come ends the download, and says so.
            ++failed;
            out.status = Status::Failed;
            out.message = rec.message;
            break;
        }
        out.rows += rec.rows;
        for (const Values &row : rec.rows)
            job.row(row);
    }
    // "good" is the number of rows collected; "failed" is 0 or 1, because the first failed record
    // ends the loop.
    out.values = downloadSummary(count, reported, int(out.rows.size()), failed);
    return out;
}

// ---- the command line ----

namespace {
const QString kTimeFormat = QStringLiteral("yyyy-MM-dd HH:mm:ss");

QString timeRefusal(const QString &text)
{
    // The same format is parsed again by the sync-time verb, so text that passes this check also
    // yields a valid time there.
    const QDateTime t = QDateTime::fromString(text.trimmed(), kTimeFormat);
    if (!t.isValid())
        return Tr::tr("%1 需要 %2").arg(QStringLiteral("--at"), QStringLiteral("\"YYYY-MM-DD HH:MM:SS\""));
    // syncRequest sends the year minus 2000 as two BCD digits, so only 2000 to 2099 fit.
    if (t.date().year() < 2000 || t.date().year() > 2099)
        return Tr::tr("%1 的范围是%2..%3").arg(QStringLiteral("--at")).arg(2000).arg(2099);
    return {};
}

VerbSpec download(const QString &name, const QString &summary, Log log)
{
    VerbSpec v =
        makeVerb(name, summary, [log](ComPort &p, const VerbCall &c) { return downloadLog(p, c.address, log, c.job); },
                 {"count", "reported", "good", "failed"});
    v.stoppable = true;
    // These keys match the ones decodeRecord fills in, in the same order.
    v.rowKeys = QStringList{"index", "time", "temperature", "humidity"};
    return v;
}

ModelEntry makeModel()
{
    ModelEntry m = modelEntry(QStringLiteral("kx315"), QStringLiteral("KX315"), rates(), 9600, 1, 500);

    VerbSpec readVerb = makeVerb(QStringLiteral("read"), QStringLiteral("Reads temperature, humidity and dew point."),
                                 [](ComPort &p, const VerbCall &c) { return read(p, c.address); },
                                 {"temperature", "humidity", "dewpoint"});
    readVerb.watch = true;

    const VerbSpec setAddr = setAddressVerb(setAddress, newAddressRefusal);
    // The device takes the rate's place in the panel's list.
    const VerbSpec setRate =
        setBaudVerb([](ComPort &p, long long address, int baud) { return setBaud(p, address, int(rates().indexOf(baud))); });

    VerbSpec sync = makeVerb(QStringLiteral("sync-time"),
                             QStringLiteral("Sets the sensor's clock to this computer's local time (or to --at)."),
                             [](ComPort &p, const VerbCall &c) {
                                 const QString at = c.text(QStringLiteral("--at"));
                                 // Without --at, the clock is set to this computer's current local
                                 // time.
                                 const QDateTime t = at.isEmpty() ? QDateTime::currentDateTime()
                                                                  : QDateTime::fromString(at.trimmed(), kTimeFormat);
                                 return syncTime(p, c.address, t);
                             },
                             {"time"});
    ArgSpec when = textArg(QStringLiteral("\"YYYY-MM-DD HH:MM:SS\""));
    when.check = timeRefusal;
    sync.options = {OptionSpec{QStringLiteral("--at"), when, false}};

    m.verbs = {readVerb,
               setAddr,
               setRate,
               makeVerb(QStringLiteral("read-clock"), QStringLiteral("Reads the sensor's clock."),
                        [](ComPort &p, const VerbCall &c) { return readClock(p, c.address); }, {"time"}),
               sync,
               makeVerb(QStringLiteral("clear-records"), QStringLiteral("Clears the measurement log."),
                        [](ComPort &p, const VerbCall &c) { return clearLog(p, c.address, Log::Records); }),
               makeVerb(QStringLiteral("clear-averages"), QStringLiteral("Clears the log of hourly averages."),
                        [](ComPort &p, const VerbCall &c) { return clearLog(p, c.address, Log::Averages); }),
               download(QStringLiteral("read-records"),
                        QStringLiteral("Downloads the measurement log (at most 1000 records)."), Log::Records),
               download(QStringLiteral("read-averages"),
                        QStringLiteral("Downloads the log of hourly averages (at most 1000 records)."), Log::Averages)};
    return m;
}
}  // namespace

const ModelEntry &model()
{
    // The model is built once, on the first call, and shared from then on.
    static const ModelEntry m = makeModel();
    return m;
}

}  // namespace vlm::kx315
