/*
 * Drives the MZ21 switch-input collector with Modbus-style 8-byte frames: the address byte, five
 * command bytes and a CRC-16. Every exchange goes through `send`, which has the reply judged by
 * its check and by the address and function bytes of the request. Reads and the search probe use
 * one read request that expects a 7-byte reply with a byte count of 2, which decodeInputs turns
 * into 14 lamp states. An address or baud write first sends the write-enable frame and sends the
 * write only after that frame gets a good reply.
 */
#include "devices/mz21.h"

#include "link/checks.h"
#include "link/exchange.h"
#include "devices/modeltable.h"
#include "devices/switchcollector.h"

namespace vlm::mz21 {

namespace {
// Gives this file tr() under the translation context "Mz21".
struct Tr
{
    Q_DECLARE_TR_FUNCTIONS(Mz21)
};

// Only the address's low byte goes out, so 300 is sent as 44. Six bytes plus two CRC bytes make
// the 8-byte request.
QByteArray frame(long long address, quint8 b1, quint8 b2, quint8 b3, quint8 b4, quint8 b5)
{
    QByteArray f;
    for (quint8 b : {quint8(address & 0xFF), b1, b2, b3, b4, b5})
        f.append(char(b));
    appendCrc16(f);
    return f;
}

// The failure text of a one-shot exchange: "检验错!" says the check was wrong; a reply
// from another address or for another function is as good as none.
QString failureText(const Reply &r)
{
    // Only a wrong check gets its own text. Every other outcome, a timeout or a reply from another
    // device included, reads as a failed read.
    return r.outcome == Outcome::WrongCheck ? Tr::tr("检验错!") : Tr::tr("读数据失败！");
}

Reply send(ComPort &port, const QByteArray &request, int replyLength, int timeoutMs, int byteCount = -1)
{
    // The expected reply address and function are taken from bytes 0 and 1 of the request itself,
    // so they always match what was sent.
    return exchange(port, {request, replyLength, timeoutMs, Check::Crc16,
                           modbusReply(quint8(request[0]), quint8(request[1]), byteCount)});
}

bool validAddress(long long a) { return a >= 0 && a <= 255; }
}  // namespace

const QList<int> &rates()
{
    static const QList<int> r{2400, 4800, 9600, 19200};
    return r;
}

const QStringList &lampLabels()
{
    static const QStringList l{"B1", "B2", "B3", "B4", "B5", "B6", "L0", "L1",
                               "L2", "L3", "L4", "L5", "L6", "L7"};
    return l;
}

QByteArray readRequest(long long address) { return frame(address, 0x04, 0x00, 0x02, 0x00, 0x02); }

// The letters V, L, M, E, N as the device expects them.
QByteArray writeEnableRequest(long long address) { return frame(address, 0x05, 0x6D, 0x2C, 0x72, 0x7B); }

QByteArray writeAddressRequest(long long address, int newAddress)
{
    return frame(address, 0x03, 0x00, 0x00, 0x00, quint8(newAddress));
}

QByteArray writeBaudRequest(long long address, int baud)
{
    // The rate goes out high byte first: 9600 is 0x2580, sent as 0x25 then 0x80.
    return frame(address, 0x03, 0x00, 0x01, quint8(baud >> 8), quint8(baud & 0xFF));
}

QList<bool> decodeInputs(const QByteArray &reply)
{
    QList<bool> lamps;
    // Bytes 3 and 4 are the two data bytes that follow the address, function and byte count. The
    // low six bits of byte 3 give B1..B6 and the eight bits of byte 4 give L0..L7, lowest bit
    // first, in lampLabels' order. For example, b3 = 0x05 lights B1 and B3.
    const quint8 b3 = quint8(reply[3]), b4 = quint8(reply[4]);
    for (int bit = 0; bit < 6; ++bit)
        lamps.append(b3 >> bit & 1);
    for (int bit = 0; bit < 8; ++bit)
        lamps.append(b4 >> bit & 1);
    return lamps;
}

OpResult readInputs(ComPort &port, long long address)
{
    // A 7-byte reply within 300 ms, carrying a byte count of 2.
    const Reply r = send(port, readRequest(address), 7, 300, 2);
    if (!r.good())
        return OpResult::failed(failureText(r));
    Values v;
    const QList<bool> lamps = decodeInputs(r.bytes);
    // decodeInputs always yields 14 states, as many as lampLabels has labels, so `i` stays within
    // both lists.
    for (int i = 0; i < lamps.size(); ++i)
        v.append({lampLabels()[i], lamps[i] ? QStringLiteral("1") : QStringLiteral("0")});
    return OpResult::good({}, v);
}

bool probe(ComPort &port, int address)
{
    return send(port, readRequest(address), 7, 300, 2).good();
}

QString newAddressRefusal(long long newAddress)
{
    return validAddress(newAddress) ? QString() : Tr::tr("地址范围为0~255，请重新输入!!!");
}

OpResult setAddress(ComPort &port, long long address, long long newAddress)
{
    // The new address goes out as one byte: refuse what a byte cannot carry rather than
    // give the device another address than the one typed.
    if (!validAddress(address) || !validAddress(newAddress))
        return OpResult::refused(Tr::tr("地址范围为0~255，请重新输入!!!"));
    // The enable frame goes first, and a failure stops here before any write is sent.
    const Reply enable = send(port, writeEnableRequest(address), 7, 300);
    if (!enable.good())
        return OpResult::failed(failureText(enable));
    // The address write waits 2000 ms for a 6-byte reply, while the baud write expects 7 bytes.
    const Reply r = send(port, writeAddressRequest(address, int(newAddress)), 6, 2000);
    if (!r.good())
        return OpResult::failed(failureText(r));
    return OpResult::good(Tr::tr("设置地址成功！"));
}

OpResult setBaud(ComPort &port, long long address, int baud)
{
    const Reply enable = send(port, writeEnableRequest(address), 7, 300);
    if (!enable.good())
        return OpResult::failed(failureText(enable));
    // Only the low 16 bits of `baud` fit the two bytes of the frame.
    const Reply r = send(port, writeBaudRequest(address, baud), 7, 2000);
    if (!r.good())
        return OpResult::failed(failureText(r));
    return OpResult::good(Tr::tr("设置波特率成功！"));
}

const ModelEntry &model()
{
    // Built once on first call. The progress text takes the rate, then the address, through its
    // two "%d".
    static const ModelEntry m = collectorModel(collector(), QStringLiteral("mz21"), QStringLiteral("MZ21"), 255,
                                               200, Tr::tr("正在搜索波特率%d地址%d"));
    return m;
}

}  // namespace vlm::mz21
