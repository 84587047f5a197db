/*
 * Drives the MZ44 switch-input collector with plain ASCII commands ended by CR, with addresses as
 * two hex digits and no checksum. A read sends "$", the address, "6" and CR, and readReplyValid
 * accepts only an 8-byte "!", four hex digits, "00", CR. inputWord then turns those four digits
 * into the 16 input bits. The address and baud settings send "%" commands and compare the 4-byte
 * reply, byte for byte, with ackFor: for an address change it must carry the new address, for a
 * baud change the current one.
 */
#include "devices/mz44.h"

#include "link/checks.h"
#include "link/exchange.h"
#include "devices/modeltable.h"
#include "devices/switchcollector.h"

namespace vlm::mz44 {

namespace {
// Gives this file tr() under the translation context "Mz44".
struct Tr
{
    Q_DECLARE_TR_FUNCTIONS(Mz44)
};
constexpr char CR = 0x0D;

bool validAddress(long long a) { return a >= 0 && a <= 255; }

QByteArray ackFor(long long address)
{
    // "!", two hex digits and CR make four bytes, the length both set commands wait for.
    return QByteArray("!") + hexByte(int(address)) + CR;
}
}  // namespace

const QList<int> &rates()
{
    static const QList<int> r{1200, 2400, 4800, 9600, 19200, 38400, 57600, 115200};
    return r;
}

const QStringList &lampLabels()
{
    // The lambda runs once and builds "DI0" to "DI15", matching the 16 bits of inputWord.
    static const QStringList l = [] {
        QStringList out;
        for (int i = 0; i < 16; ++i)
            out.append(QStringLiteral("DI%1").arg(i));
        return out;
    }();
    return l;
}

QString addressRefusal(long long address)
{
    return validAddress(address) ? QString() : Tr::tr("地址范围为0~255，请重新输入!!!");
}

QByteArray readRequest(long long address)
{
    // The address keeps its low byte, so an address of 26 goes out as "$1A6" followed by CR.
    return QByteArray("$") + hexByte(int(address & 0xFF)) + "6" + CR;
}

QByteArray setAddressRequest(long long address, long long newAddress)
{
    return QByteArray("%") + hexByte(int(address & 0xFF)) + hexByte(int(newAddress & 0xFF)) + "400600" + CR;
}

QByteArray setBaudRequest(long long address, int baud)
{
    // The rate's place among the eight rates picks the code digit, offset by 3. For example, 1200
    // gives '3', 9600 (index 3) gives '6' and 115200 (index 7) gives 'A'. A rate that is not
    // offered gives an empty request.
    const int index = int(rates().indexOf(baud));
    if (index < 0)
        return {};
    const char code = "0123456789ABCDEF"[index + 3];
    return QByteArray("%00") + hexByte(int(address & 0xFF)) + "400" + code + "00" + CR;
}

namespace {
// Returns -1 for anything that is not a hex digit, which readReplyValid uses to reject the reply.
int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}
}  // namespace

bool readReplyValid(const QByteArray &r)
{
    if (r.size() != 8 || r[0] != '!' || r[5] != '0' || r[6] != '0' || r[7] != CR)
        return false;
    for (int i = 1; i <= 4; ++i)
        if (hexDigit(r[i]) < 0)
            return false;
    return true;
}

quint16 inputWord(const QByteArray &reply)
{
    unsigned word = 0;
    // The most significant digit comes first: "!00FF00" gives 0x00FF, lighting DI0 to DI7. The
    // max(0, ...) turns a non-digit into 0 when the reply was not checked first.
    for (int i = 1; i <= 4; ++i)
        word = word * 16 + unsigned(std::max(0, hexDigit(reply[i])));
    return quint16(word);
}

OpResult readInputs(ComPort &port, long long address)
{
    const Reply r = exchange(port, {readRequest(address), 8, 200, Check::None, readReplyValid});
    // A reply cut short reads as "读数据错误". A full-length reply that fails readReplyValid reads as
    // "返回数据错误".
    if (r.shortReply())
        return OpResult::failed(Tr::tr("读数据错误"));
    if (!r.good())
        return OpResult::failed(Tr::tr("返回数据错误"));
    const quint16 word = inputWord(r.bytes);
    Values v;
    for (int i = 0; i < 16; ++i)
        v.append({lampLabels()[i], (word >> i & 1) ? QStringLiteral("1") : QStringLiteral("0")});
    return OpResult::good({}, v);
}

bool probe(ComPort &port, int address)
{
    const Reply r = exchange(port, {readRequest(address), 8, 200, Check::None, readReplyValid});
    return r.good();
}

QString newAddressRefusal(long long newAddress)
{
    return validAddress(newAddress) ? QString() : Tr::tr("地址范围为0~255，请重新输入!!!");
}

OpResult setAddress(ComPort &port, long long address, long long newAddress)
{
    // Two hex digits carry 0..255 only; a larger value would put a non-digit on the line.
    if (!validAddress(address) || !validAddress(newAddress))
        return OpResult::refused(Tr::tr("地址范围为0~255，请重新输入!!!"));
    // No validator is given: the 4 bytes are judged only by the comparison with ackFor below.
    const Reply r = exchange(port, {setAddressRequest(address, newAddress), 4, 300, Check::None, {}});
    if (r.shortReply())
        return OpResult::failed(Tr::tr("读数据错误"));
    // The acknowledgement must already carry the new address.
    if (r.bytes != ackFor(newAddress))
        return OpResult::failed(Tr::tr("设置新地址失败"));
    return OpResult::good(Tr::tr("设置新地址成功"));
}

OpResult setBaud(ComPort &port, long long address, int baud)
{
    if (!validAddress(address))
        return OpResult::refused(Tr::tr("地址范围是0~255之间的整数，请重新输入!"));
    const QByteArray request = setBaudRequest(address, baud);
    if (request.isEmpty())
        return OpResult::refused(Tr::tr("设置新波特率失败"));
    // The baud change waits up to 3000 ms, and its acknowledgement must carry the unchanged
    // address.
    const Reply r = exchange(port, {request, 4, 3000, Check::None, {}});
    if (r.shortReply())
        return OpResult::failed(Tr::tr("读数据错误"));
    if (r.bytes != ackFor(address))
        return OpResult::failed(Tr::tr("设置新波特率失败"));
    return OpResult::good(Tr::tr("设置新波特率成功"));
}

const ModelEntry &model()
{
    // Built once on first call. The progress text's two "%d" take the rate, then the address.
    static const ModelEntry m = collectorModel(collector(), QStringLiteral("mz44"), QStringLiteral("MZ44"), 0,
                                               500, Tr::tr("正在搜索%d %d"));
    return m;
}

}  // namespace vlm::mz44
