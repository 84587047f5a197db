/*
 * Frames and helpers shared by the VR40 family. Ordinary requests are sum-checked frames built by
 * sumframe and judged by exchange on length and check. Remote-code frames are separate: they start
 * with CodeStart and end with a one-byte sum, and their replies are unstuffed and checked with
 * replyCheck. The file also holds temperature decoding, code numbering, state text, rate and
 * address rules, and shared verbs that the device files put into their model tables.
 */
#include "devices/vr40frames.h"

#include "devices/modeltable.h"
#include "link/checksumframe.h"

namespace vlm::vr40family {

namespace {
struct Tr
{
    Q_DECLARE_TR_FUNCTIONS(Vr40)
};
}  // namespace

QByteArray request(long long address, quint8 command, const QByteArray &data)
{
    return sumframe::request(FrameType, address, command, data);
}

Reply send(ComPort &port, long long address, quint8 command, const QByteArray &data, int replyLength, int waitMs)
{
    // The length and the check decide; the header bytes are the controller's to fill.
    return exchange(port, {request(address, command, data), replyLength, waitMs, Check::SumCheck, {},
                           sumframe::headerRemark(FrameType, address, command)});
}

QString failureText(const Reply &r)
{
    // Only WrongCheck gets the check-error text; every other failure reads as a read failure.
    return r.outcome == Outcome::WrongCheck ? Tr::tr("检验错!") : Tr::tr("读数据失败！");
}

double temperature(quint16 word)
{
    // 0x0190 = 400 gives 400 × 0.0625 = 25.0. 0x8010 gives (0x8000 − 0x8010) × 0.0625 = −1.0, the
    // low bits read as a negative size.
    return word < 0x8000 ? word * 0.0625 : (0x8000 - int(word)) * 0.0625;
}

QString temperatureText(quint16 word)
{
    const double t = temperature(word);
    return QString::asprintf("%0.2f", t == 0.0 ? 0.0 : t);
}

QStringList modeNames() { return {Tr::tr("制冷"), Tr::tr("制热"), Tr::tr("抽湿"), Tr::tr("自动")}; }

quint8 codeNumber(bool on, int tempIndex, int mode)
{
    // 25 ℃ cool with first 23 gives 2 × 16 + 8 + 0 = 40; an off code is always 0.
    return on ? quint8(tempIndex * 16 + 8 + mode) : quint8(0);
}

QStringList temperatureNames(int first, int last)
{
    QStringList out;
    // 23..30 gives eight labels, from 23℃ to 30℃.
    for (int t = first; t <= last; ++t)
        out << QString::asprintf("%d", t) + Tr::tr("℃");
    return out;
}

namespace {
QByteArray codeFrame(std::initializer_list<int> bytes, int summed)
{
    QByteArray f;
    for (int b : bytes)
        f.append(char(b & 0xFF));
    int sum = 0;
    // The sum covers indexes 1..summed, never the start byte, and only its low byte is kept.
    for (int i = 1; i <= summed; ++i)
        sum += quint8(f[i]);
    f.append(char(sum & 0xFF));
    return f;
}
}  // namespace

QByteArray remoteFrame(long long address, bool learn, quint8 code)
{
    // Sums four bytes, so the trailing 00 is sent but not summed; the frame is 7 bytes long.
    return codeFrame({CodeStart, 0x00, int(address & 0xFF), learn ? 1 : 0, code, 0x00}, 4);
}

QByteArray acFrame(long long address, quint8 b3, quint8 b4, quint8 b5)
{
    return codeFrame({CodeStart, 0x00, int(address & 0xFF), b3, b4, b5}, 5);
}

// Address 5 gives (5 − 100) & 0xFF = 161 (0xA1).
quint8 replyCheck(int x) { return quint8((x - 100) & 0xFF); }

QByteArray unstuff(const QByteArray &bytes)
{
    QByteArray out;
    out.reserve(bytes.size());
    for (int i = 0; i < bytes.size(); ++i) {
        // Escape drops itself and XORs the next byte with 0x20, so Escape 5E gives 7E. A trailing
        // Escape with nothing after it is dropped.
        if (quint8(bytes[i]) == Escape) {
            if (++i < bytes.size())
                out.append(char(quint8(bytes[i]) ^ 0x20));
            continue;
        }
        out.append(bytes[i]);
    }
    return out;
}

std::optional<QString> stateText(int number, int state)
{
    const QString head = Tr::tr("空调") + QString::asprintf(Tr::tr("%d状态：").toUtf8().constData(), number + 1);
    if (state == 0)
        return head + Tr::tr("关机");
    const int mode = state & 0x03;
    // A state of 0x29 gives mode 1 with bit 3 set and (0x29 >> 4) + 23 = 25℃. Mode 0 with bit 3
    // clear gives nothing.
    if (mode == 0 && !(state & 0x08))
        return std::nullopt;
    return head + modeNames().at(mode) + QString::asprintf(Tr::tr("%d℃").toUtf8().constData(), (state >> 4) + 23);
}

const QList<int> &rates()
{
    static const QList<int> r{1200, 2400, 4800, 9600, 19200, 38400};
    return r;
}

QStringList rateTexts()
{
    QStringList out;
    for (int r : rates())
        out << QString::number(r);
    return out;
}

QString newAddressRefusal(long long newAddress)
{
    // The new address must lie within 0..255.
    return newAddress < 0 || newAddress > 255 ? Tr::tr("地址范围是0~255，请重新输入!!!") : QString();
}

QString baudRefusal(int baud)
{
    return rates().contains(baud) ? QString() : Tr::tr("请选择波特率!");
}

OpResult setAddress(ComPort &port, long long address, long long newAddress, int waitMs)
{
    if (const QString why = newAddressRefusal(newAddress); !why.isEmpty())
        return OpResult::refused(why);
    // The data is 00, then the new address.
    QByteArray data(1, '\0');
    data.append(char(newAddress));
    const Reply r = send(port, address, 0x02, data, ShortReply, waitMs);
    if (!r.good())
        return OpResult::failed(failureText(r));
    return OpResult::good(Tr::tr("地址设置成功!!!"), {{QStringLiteral("address"), QString::asprintf("%lld", newAddress)}});
}

OpResult readState(ComPort &port, long long address, int ac, int waitMs)
{
    QByteArray data;
    data.append(char(ac));
    data.append('\0');
    const Reply r = send(port, address, 0x03, data, ShortReply, waitMs);
    if (!r.good())
        return OpResult::failed(failureText(r));
    OpResult out = OpResult::good();
    if (const auto text = stateText(quint8(r.bytes[7]), quint8(r.bytes[8])))
        out.values.append({QStringLiteral("state"), *text});
    return out;
}

OpResult readVersion(ComPort &port, long long address, int waitMs)
{
    const Reply r = send(port, address, 0x04, {}, 13, waitMs);
    if (!r.good())
        return OpResult::failed(failureText(r));
    // The four raw bytes are shown without textPart.
    return OpResult::good({}, {{QStringLiteral("version"), QString::fromLatin1(r.bytes.mid(7, 4))}});
}

OpResult sendAcFrame(ComPort &port, long long address, const QByteArray &frame, const QString &okText)
{
    // Byte 8 is the reply's check and the only byte judged; the others are noted when they
    // do not repeat the request.
    const quint8 check = replyCheck(int(address & 0xFF));
    const QByteArray head = frame.left(6);
    Request req{frame, AcReplyLength, AcReplyWaitMs, Check::None,
                [check](const QByteArray &b) { return quint8(b[8]) == check; }};
    req.remark = [head](const QByteArray &b) {
        return b.startsWith(head) ? QString()
                                  : Tr::tr("第0..5字节 %1，与请求不同")
                                        .arg(QString::fromLatin1(b.left(6).toHex(' ')));
    };
    const Reply r = exchange(port, req);
    // A WrongReply outcome is reported with the check-error text; other failures go through
    // failureText.
    if (r.outcome == Outcome::WrongReply)
        return OpResult::failed(Tr::tr("检验错!"));
    if (!r.good())
        return OpResult::failed(failureText(r));
    return OpResult::good(okText);
}

QString codeTemperatureRefusal(const VerbCall &c, int least, int most)
{
    const bool off = c.text(QStringLiteral("off|MODE")) == QLatin1String("off");
    // Both directions are refused: an off code that has TEMP, and an on code without one.
    if (off && c.has(QStringLiteral("TEMP")))
        return Tr::tr("关机码不带温度");
    if (!off && !c.has(QStringLiteral("TEMP")))
        return Tr::tr("开机码需要温度（%1..%2）").arg(least).arg(most);
    return {};
}

VerbSpec acCodeVerb(AcCodeOp op)
{
    static const QStringList modes{"cool", "heat", "dry", "auto"};
    VerbSpec v = makeVerb(
        QStringLiteral("code"),
        QStringLiteral("Sends or learns, for air conditioner AC (1|2), the off code or the on code of MODE at TEMP (23..30)."),
        [op](ComPort &p, const VerbCall &c) {
            const bool learn = c.text(QStringLiteral("send|learn")) == QLatin1String("learn");
            const QString mode = c.text(QStringLiteral("off|MODE"));
            const quint8 n = codeNumber(mode != QLatin1String("off"), int(c.integer(QStringLiteral("TEMP"))) - 23,
                                        int(modes.indexOf(mode)));
            // AC 1 or 2 becomes index 0 or 1, and TEMP 23 becomes temperature index 0.
            return op(p, c.address, learn, int(c.integer(QStringLiteral("AC"))) - 1, n);
        });
    ArgSpec temp = integerArg(QStringLiteral("TEMP"), 23, 30);
    temp.optional = true;
    v.args = {choiceArg(QStringLiteral("send|learn"), {"send", "learn"}), integerArg(QStringLiteral("AC"), 1, 2),
              choiceArg(QStringLiteral("off|MODE"), QStringList{"off"} + modes), temp};
    v.check = [](const VerbCall &c) { return codeTemperatureRefusal(c, 23, 30); };
    return v;
}

VerbSpec stateVerb(int waitMs)
{
    VerbSpec v = makeVerb(QStringLiteral("state"), QStringLiteral("Reads the state of air conditioner AC (1|2)."),
                          [waitMs](ComPort &p, const VerbCall &c) {
                              return readState(p, c.address, int(c.integer(QStringLiteral("AC"))) - 1, waitMs);
                          },
                          {"state"});
    v.args = {integerArg(QStringLiteral("AC"), 1, 2)};
    return v;
}

VerbSpec versionVerb(int waitMs)
{
    return makeVerb(QStringLiteral("version"), QStringLiteral("Reads the firmware version."),
                    [waitMs](ComPort &p, const VerbCall &c) { return readVersion(p, c.address, waitMs); }, {"version"});
}

}  // namespace vlm::vr40family
