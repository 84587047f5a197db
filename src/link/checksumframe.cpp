/*
 * Builds the long and short checksum frames, recognises replies to them and reads data out of long
 * frames. request and shortRequest lay out the header, append the data and finish with
 * appendSumCheck; replyTo and shortReplyTo return closures capturing type, address byte and
 * command, which accept a reply only when the length field agrees with the reply's size. data,
 * dataByte and dataWord read from offset 7 and never touch the two check bytes. remark pairs a
 * matcher with a builder of the usual frame, so a mismatching header can be shown next to the
 * expected one.
 */
#include "link/checksumframe.h"

#include "link/checks.h"

#include <QCoreApplication>

namespace vlm::sumframe {

namespace {
struct Tr
{
    Q_DECLARE_TR_FUNCTIONS(SumFrame)
};

constexpr quint8 ShortType = 0x2F;

// Casting to quint8 keeps bytes above 0x7F from turning negative through char's sign.
quint8 at(const QByteArray &f, int i) { return quint8(f[i]); }
}  // namespace

QByteArray request(quint8 type, long long address, quint8 command, const QByteArray &data)
{
    // Capped at 0xFFFF so the 16-bit length field holds the size; three data bytes give length
    // bytes 00 03 and a 12-byte frame.
    const QByteArray d = data.left(MaxLongData);
    QByteArray f;
    f.reserve(frameLength(int(d.size())));
    f.append(char(Start));
    f.append(char(type));
    f.append(char(0x00));
    f.append(char(address & 0xFF));
    f.append(char(command));
    f.append(char(d.size() >> 8));
    f.append(char(d.size() & 0xFF));
    f.append(d);
    appendSumCheck(f);
    return f;
}

ReplyMatch replyTo(quint8 type, long long address, quint8 command)
{
    const quint8 a = quint8(address & 0xFF);
    return [type, a, command](const QByteArray &r) {
        if (r.size() < LongOverhead)
            return false;
        // Must equal size minus 9, so a reply with stray trailing bytes or cut short is rejected.
        const int length = at(r, 5) << 8 | at(r, 6);
        return at(r, 0) == Start && at(r, 1) == type && at(r, 3) == a && at(r, 4) == command
            && length == r.size() - LongOverhead;
    };
}

namespace {
// "数据头 ...，应为 ..." for a reply whose header `usual` would not have expected;
// `expected` gives the usual frame of a reply's length.
std::function<QString(const QByteArray &)> remark(ReplyMatch usual, int overhead, int headerBytes,
                                                std::function<QByteArray(int dataBytes)> expected)
{
    return [usual = std::move(usual), overhead, headerBytes, expected = std::move(expected)](const QByteArray &r) {
        // Replies too short to hold a header, or already matching, get no remark.
        if (r.size() < overhead || usual(r))
            return QString();
        return Tr::tr("数据头 %1，应为 %2")
            .arg(QString::fromLatin1(r.left(headerBytes).toHex(' ')),
                 QString::fromLatin1(expected(int(r.size()) - overhead).left(headerBytes).toHex(' ')));
    };
}
}  // namespace

std::function<QString(const QByteArray &)> headerRemark(quint8 type, long long address, quint8 command)
{
    // The usual frame is built with zero data of the reply's own data length: a 12-byte reply
    // gives n = 3, so the expected 7 header bytes carry length 00 03 like the reply.
    return remark(replyTo(type, address, command), LongOverhead, 7, [type, address, command](int n) {
        return request(type, address, command, QByteArray(n, '\0'));
    });
}

std::function<QString(const QByteArray &)> shortHeaderRemark(long long address, quint8 command)
{
    return remark(shortReplyTo(address, command), ShortOverhead, 5,
                  [address, command](int n) { return shortRequest(address, command, QByteArray(n, '\0')); });
}

QByteArray data(const QByteArray &frame)
{
    if (frame.size() < LongOverhead)
        return {};
    return frame.mid(7, frame.size() - LongOverhead);
}

int dataByte(const QByteArray &frame, int index)
{
    const int i = 7 + index;
    // The byte must lie before the two check bytes: in a 12-byte frame indices 0..2 map to offsets
    // 7..9, all below 10.
    return index >= 0 && i < frame.size() - 2 ? at(frame, i) : -1;
}

int dataWord(const QByteArray &frame, int index)
{
    const int i = 7 + index;
    // Both bytes of the word must lie before the check.
    return index >= 0 && i + 1 < frame.size() - 2 ? (at(frame, i) << 8 | at(frame, i + 1)) : -1;
}

QByteArray shortRequest(long long address, quint8 command, const QByteArray &data)
{
    const QByteArray d = data.left(MaxShortData);
    QByteArray f;
    f.reserve(ShortOverhead + int(d.size()));
    f.append(char(Start));
    f.append(char(ShortType));
    f.append(char(address & 0xFF));
    f.append(char(command));
    // One count byte, which the MaxShortData cap keeps within 0..255.
    f.append(char(d.size()));
    f.append(d);
    appendSumCheck(f);
    return f;
}

ReplyMatch shortReplyTo(long long address, quint8 command)
{
    const quint8 a = quint8(address & 0xFF);
    return [a, command](const QByteArray &r) {
        // Byte 4 must equal size minus 7, the header and check of the short form.
        return r.size() >= ShortOverhead && at(r, 0) == Start && at(r, 1) == ShortType && at(r, 2) == a
            && at(r, 3) == command && at(r, 4) == r.size() - ShortOverhead;
    };
}

}  // namespace vlm::sumframe
