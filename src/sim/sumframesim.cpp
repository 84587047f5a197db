/*
 * Implements a framed protocol: a start byte, a type byte, address, command, a data length, the
 * data, and a two-byte sum check. It comes in a short form with a one-byte length and a long form
 * with a zero byte and a 16-bit length. frameLength sizes incoming bytes, isAddressedTo claims a
 * frame, and answer passes its command and data to respond(). makeFrame then frames the result
 * back to the address the request named. The fault hooks go through rewrite, which bumps one byte
 * and adds a fresh sum.
 */
#include "sim/sumframesim.h"

#include "link/checks.h"

namespace vlm::sim {

namespace {
// Frames of both forms start with this byte, and frameLength rejects any other first byte at once.
constexpr uchar kStart = 0x14;
}

SumFrameSimDevice::SumFrameSimDevice(QString model, int address, int baud, quint8 type, Form form)
    : SimDevice(std::move(model), address, baud), m_type(type), m_form(form)
{
}

int SumFrameSimDevice::frameLength(const uchar *data, int size) const
{
    // Each known byte is checked as soon as it has arrived. A wrong start, type or long-form zero
    // byte gives -1 before the header is complete.
    if (size >= 1 && data[0] != kStart)
        return -1;
    if (size >= 2 && data[1] != m_type)
        return -1;
    if (m_form == Form::Long && size >= 3 && data[2] != 0x00)
        return -1;
    const int header = headerSize();
    if (size < header)
        return 0;
    // The long form reads a 16-bit length from bytes 5 and 6, high byte first; the short form
    // reads one byte at 4.
    const int n = m_form == Form::Long ? (data[5] << 8 | data[6]) : data[4];
    // Capping the length stops a corrupt field from making the bus wait for a frame that never
    // ends.
    if (n > kMaxRequestData)
        return -1;
    // The data follows the header, and the two check bytes follow the data.
    const int length = header + n + 2;
    if (size < length)
        return 0;
    const uint16_t carried = uint16_t(data[length - 2] << 8 | data[length - 1]);
    // The sum is read high byte first and compared with CalcSumCheck over everything before it.
    return CalcSumCheck(data, length - 2) == carried ? length : -1;
}

bool SumFrameSimDevice::isAddressedTo(const QByteArray &frame, int lineBaud) const
{
    // Both forms share start and type bytes (the VR90 and the PX12 are both 0x2F): a frame
    // is ours only when its length field fits the form.
    const int header = headerSize();
    if (frame.size() < header + 2 || uchar(frame.at(0)) != kStart || uchar(frame.at(1)) != m_type)
        return false;
    const uchar *d = reinterpret_cast<const uchar *>(frame.constData());
    // A long-form frame whose third byte is not zero gets -1, which never equals a size, so the
    // frame is refused.
    const int n = m_form == Form::Long ? (d[2] == 0x00 ? (d[5] << 8 | d[6]) : -1) : d[4];
    return n == frame.size() - header - 2 && d[addressAt()] == address() && lineBaud == baud();
}

std::optional<SimReply> SumFrameSimDevice::answer(const QByteArray &frame, int lineBaud)
{
    Q_UNUSED(lineBaud);
    const int header = headerSize();
    if (frame.size() < header + 2)
        return std::nullopt;
    const quint8 command = quint8(frame.at(commandAt()));
    const QByteArray data = frame.mid(header, frame.size() - header - 2);
    // The reply goes to the address the request named, read from the frame itself.
    const int from = uchar(frame.at(addressAt()));
    std::optional<Answer> a = respond(command, data);
    // respond() may decline a command; then the device stays silent.
    if (!a)
        return std::nullopt;
    SimReply reply{makeFrame(from, command, a->data), std::move(a->afterSent)};
    reply.workMs = a->workMs;
    return reply;
}

QByteArray SumFrameSimDevice::makeFrame(int address, quint8 command, const QByteArray &data) const
{
    QByteArray f;
    f.append(char(kStart));
    f.append(char(m_type));
    if (m_form == Form::Long) {
        // The long form carries a zero byte after the type, and its length goes high byte first.
        f.append(char(0x00));
        f.append(char(address));
        f.append(char(command));
        f.append(char(data.size() >> 8));
        f.append(char(data.size() & 0xFF));
    } else {
        f.append(char(address));
        f.append(char(command));
        f.append(char(data.size() & 0xFF));
    }
    f.append(data);
    vlm::appendSumCheck(f);
    return f;
}

bool SumFrameSimDevice::rewrite(QByteArray &reply, int at) const
{
    if (reply.size() < headerSize() + 2)
        return false;
    QByteArray body = reply.left(reply.size() - 2);
    // The byte is raised by one, with 0xFF wrapping to 0x00. A new sum is appended so the check
    // still passes.
    body[at] = char(uchar(body.at(at)) + 1);
    vlm::appendSumCheck(body);
    reply = body;
    return true;
}

bool SumFrameSimDevice::replaceAddress(QByteArray &reply) const { return rewrite(reply, addressAt()); }

bool SumFrameSimDevice::replaceFunction(QByteArray &reply) const { return rewrite(reply, commandAt()); }

bool SumFrameSimDevice::spoilCount(QByteArray &reply) const
{
    // The low byte of the length: the reply no longer says how long it is.
    return rewrite(reply, headerSize() - 1);
}

}  // namespace vlm::sim
