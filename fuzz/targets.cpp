#include "targets.h"

#include "cli/ctl.h"
#include "devices/em20.h"
#include "devices/em45.h"
#include "devices/em60.h"
#include "devices/em72.h"
#include "devices/fd300.h"
#include "devices/kx310.h"
#include "devices/kx315.h"
#include "devices/kx360.h"
#include "devices/meter.h"
#include "devices/mz21.h"
#include "devices/mz44.h"
#include "devices/nv27.h"
#include "devices/px12.h"
#include "devices/px30.h"
#include "devices/px30chart.h"
#include "devices/px30file.h"
#include "devices/vr40.h"
#include "devices/vr40frames.h"
#include "devices/vr90.h"
#include "link/checks.h"
#include "link/checksumframe.h"
#include "link/exchange.h"
#include "link/modbusframe.h"
#include "link/numbers.h"

#include <QDir>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <iterator>
#include <memory>

namespace vlm::fuzz {

namespace {

// The fuzzer's bytes taken from the front: parameters first, the rest is the reply or file.
class Input
{
public:
    Input(const uint8_t *data, size_t size) : m_bytes(reinterpret_cast<const char *>(data), qsizetype(size)) {}
    int byte() { return m_at < m_bytes.size() ? quint8(m_bytes[m_at++]) : 0; }
    int word()
    {
        const int high = byte();
        return high << 8 | byte();
    }
    QByteArray rest() const { return m_bytes.mid(m_at); }

private:
    QByteArray m_bytes;
    qsizetype m_at = 0;
};

// What an exchange hands a decoder: exactly the reply's length (its check and match are
// judged separately, on the bytes as they came).
QByteArray fixed(const QByteArray &bytes, int length) { return bytes.left(length).leftJustified(length, '\0'); }

int byteAt(const QByteArray &bytes, qsizetype i) { return i < bytes.size() ? quint8(bytes[i]) : 0; }

// Keeps the optimiser from dropping what a decoder returned.
volatile qsizetype g_sink = 0;
void use(const QString &s) { g_sink = g_sink + s.size(); }
void use(const Values &values)
{
    for (const auto &kv : values) {
        use(kv.first);
        use(kv.second);
    }
}
void use(const OpResult &r)
{
    use(r.message);
    use(r.values);
    for (const Values &row : r.rows)
        use(row);
}

// A rule the code under test must keep; broken, it shows as a crash with its input.
void expect(bool kept, const char *broken)
{
    if (!kept) {
        fprintf(stderr, "fuzz: %s\n", broken);
        abort();
    }
}

// The validators an exchange applies to any reply, whatever its length.
void judge(const QByteArray &raw, int address, int function, int byteCount)
{
    g_sink = g_sink + crc16Matches(raw) + sumCheckMatches(raw);
    g_sink = g_sink + modbusReply(address, function, byteCount)(raw);
}

void meterReply(const meter::MeasureTable &table, int registers, const QByteArray &raw)
{
    const QByteArray request = modbusRequest(1, 0x04, 0, registers);
    g_sink = g_sink + modbusReadReply(request, registers)(raw);
    use(meter::decodeMeasures(table, fixed(raw, 5 + 2 * registers)));
}

// A checksum frame after the type, address and command it is judged against; the frame.
QByteArray sumFrameReply(Input &in)
{
    const int type = in.byte(), address = in.byte(), command = in.byte();
    const QByteArray raw = in.rest();
    g_sink = g_sink + sumframe::replyTo(quint8(type), address, quint8(command))(raw)
        + sumframe::shortReplyTo(address, quint8(command))(raw) + sumCheckMatches(raw);
    g_sink = g_sink + sumframe::data(raw).size();
    // Every index a count from the device could ask for, and the ones beside the frame.
    for (int i = -2; i <= raw.size() + 2; ++i)
        g_sink = g_sink + sumframe::dataByte(raw, i) + sumframe::dataWord(raw, i);
    return raw;
}

void replies(Input &in)
{
    // One case per decoder family; the first byte picks it.
    static const std::function<void(Input &)> cases[] = {
        [](Input &in) {  // KX310 and V63.1
            const auto v = in.byte() & 1 ? kx310::Variant::V63 : kx310::Variant::Plain;
            const QByteArray raw = in.rest();
            const QByteArray request = kx310::readRequest(v, 1);
            g_sink = g_sink + modbusReadReply(request, kx310::registerCount(v))(raw) + crc16Matches(raw);
            use(kx310::format(kx310::decode(v, fixed(raw, kx310::replyLength(v)))));
        },
        [](Input &in) {  // KX315 values and log records
            const auto log = in.byte() & 1 ? kx315::Log::Averages : kx315::Log::Records;
            const int index = in.word();
            const QByteArray raw = in.rest();
            judge(raw, 1, 0x03, 2 * kx315::layout(log).registers);
            use(kx315::decodeValues(fixed(raw, 11)));
            use(kx315::decodeRecord(log, index, fixed(raw, kx315::layout(log).replyLength)));
        },
        [](Input &in) {  // KX360 measurements and alarm limits
            const QByteArray raw = in.rest();
            judge(raw, 1, kx360::ReadMeasurements, 10);
            use(kx360::format(kx360::decodeMeasurements(fixed(raw, 15))));
            use(kx360::decodeAlarm(fixed(raw, 11)));
            use(kx360::tempOffsetText(quint8(byteAt(raw, 4))));
            use(kx360::humOffsetText(quint8(byteAt(raw, 4))));
        },
        [](Input &in) {  // the meters' measurement tables
            const QByteArray raw = in.rest();
            meterReply(em20::measures(), 11, raw);
            meterReply(em45::measures(), 20, raw);
            meterReply(em60::measures(), 17, raw);
            meterReply(em72::measures(), 21, raw);
        },
        [](Input &in) {  // FD300 log blocks
            const int count = in.word();
            const QList<int> blocks = fd300::logBlocks(count);
            const int entries = std::clamp(in.byte(), 1, fd300::kFirstBlockEntries);
            const QByteArray raw = in.rest();
            judge(raw, 1, 0x03, -1);
            const QByteArray reply = fixed(raw, fd300::logBlockReplyLength(entries));
            for (int i = 0; i < entries; ++i)
                use(fd300::decodeLogEntry(i + 1, reply, 3 + fd300::kEntryBytes * i));
            g_sink = g_sink + blocks.size();
            use(fd300::logBeyondReach(count));
        },
        [](Input &in) {  // MZ21 inputs
            const QByteArray raw = in.rest();
            judge(raw, 1, 0x01, 2);
            g_sink = g_sink + mz21::decodeInputs(fixed(raw, 7)).size();
        },
        [](Input &in) {  // NV27 temperatures, serial numbers, offsets
            const QByteArray data = sumframe::data(sumFrameReply(in));
            for (qsizetype i = 0; i + 1 < data.size(); i += 2)
                use(nv27::temperatureText(wordAt(data, int(i))));
            use(nv27::snText(data.left(8)));
            use(nv27::offsetText(quint8(byteAt(data, 0))));
        },
        [](Input &in) {  // PX12 battery
            const QByteArray raw = in.rest();
            g_sink = g_sink + sumframe::shortReplyTo(1, px12::ReadBattery)(raw);
            use(px12::format(px12::decodeBattery(fixed(raw, px12::replyLength(px12::ReadBattery)))));
        },
        [](Input &in) {  // PX30 live values with the typed ranges
            const int vrHigh = in.word(), vrLow = in.word(), irHigh = in.word(), irLow = in.word();
            const long long vr = qint32(quint32(vrHigh) << 16 | quint32(vrLow));
            const long long ir = qint32(quint32(irHigh) << 16 | quint32(irLow));
            const QByteArray raw = in.rest();
            g_sink = g_sink + sumframe::replyTo(px30::FrameType, 1, px30::Live)(raw);
            use(px30::decodeLive(fixed(raw, px30::LiveLength), vr, ir));
        },
        [](Input &in) {  // VR90 log entries
            const int number = in.byte();
            const QByteArray raw = in.rest();
            // The header is not judged, only noted.
            use(sumframe::headerRemark(vr90::FrameType, 1, vr90::ReadLog)(raw));
            use(vr90::decodeLogEntry(number, fixed(raw, vr90::LogReplyLength)));
        },
        [](Input &in) {  // the VR40 family's temperature and state bytes, block headers
            const int number = in.byte(), state = in.byte();
            const quint16 word = quint16(in.word());
            g_sink = g_sink + int(vr40family::temperature(word)) + vr40family::replyCheck(number + state);
            use(vr40family::temperatureText(word));
            if (const auto text = vr40family::stateText(number & 1, state))
                use(*text);
            const QByteArray data = sumframe::data(sumFrameReply(in));
            g_sink = g_sink + vr40::blockSize(vr40::textPart(data.left(4)))
                + vr40::blocksPerGroup(vr40::lengthWord(data), 128)
                + vr40::blocksPerGroup(vr40::lengthWord(data), 256);
        },
        [](Input &in) { sumFrameReply(in); },  // any checksum frame
    };
    constexpr int count = int(std::size(cases));
    cases[in.byte() % count](in);
}

void ascii(Input &in)
{
    const int what = in.byte();
    const QByteArray raw = in.rest();
    // The reply as it came, and as the exchange hands it on (8 bytes).
    for (const QByteArray &r : {raw, fixed(raw, 8)})
        if (mz44::readReplyValid(r))
            g_sink = g_sink + mz44::inputWord(r);
    // Typed texts: the same bytes as a technician's input.
    const QString text = QString::fromUtf8(raw);
    const int places = what % 8;
    const ExactDecimal d = exactDecimal(text, places);
    g_sink = g_sink + d.scaled + withinScaled(d, -1000, 1000) + decimalValue(text) + HexPairToByte(text);
    use(mz44::addressRefusal(decimalValue(text)));
    use(nv27::snRefusal(text.split(QLatin1Char(' '))));
    if (const auto b = nv27::offsetByte(text))
        use(nv27::offsetText(*b));
    use(kx360::tempOffsetRefusal(text));
    if (kx360::tempOffsetRefusal(text).isEmpty())
        use(kx360::tempOffsetText(kx360::tempOffsetByte(text)));
    g_sink = g_sink + fd300::typedResistivity(fd300::Channel::A, text)
        + fd300::typedResistivity(fd300::Channel::B, text);
    g_sink = g_sink + px30::hideList(text).size();
    kx360::AlarmInput alarm;
    alarm.rate = text;
    alarm.tempUpper = decimalValue(text);
    if (kx360::alarmRefusal(alarm).isEmpty())
        g_sink = g_sink + kx360::alarmRequest(1, alarm).size();
}

void unstuff(Input &in)
{
    const int flags = in.byte();
    const int address = in.byte();
    const QByteArray raw = in.rest();
    const QByteArray plain = vr40family::unstuff(raw);
    g_sink = g_sink + plain.size();
    // The verdict on the reply as it came and as the port's read bounds it; the note of a
    // good one against the code it echoes where it has one.
    const quint8 code = plain.size() > 4 ? quint8(plain[4]) : quint8(flags >> 2);
    for (const QByteArray &r : {raw, raw.left(vr40::CodeReplyMax)}) {
        const OpResult verdict = vr40::judgeCodeReply(r, flags & 1);
        use(verdict);
        if (verdict.ok())
            use(vr40::codeReplyRemark(r, flags & 1, address, code));
    }
}

// The loader reads a file: the input goes to one first.
QString scratchFile()
{
    static QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/vlmfuzz-XXXXXX"));
    return dir.filePath(QStringLiteral("group.bin"));
}

void px30bin(Input &in)
{
    const int point = in.word();
    const QByteArray file = in.rest();
    const QString path = scratchFile();
    {
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return;
        f.write(file);
    }
    const px30::FileRead read = px30::readBinFile(path);
    // The conversion of whatever the bytes after the length are, as a unit's group read.
    const QByteArray group = read.ok() ? read.group : file.mid(4);
    use(px30::groupDateText(group));
    use(px30::proposedName(group));
    g_sink = g_sink + px30::pointCount(group);
    use(px30::groupFault(group));
    if (const auto set = px30::convertGroup(group)) {
        g_sink = g_sink + px30::pointTexts(*set, point).size() + px30::pointTexts(*set, set->points()).size();
        use(px30::pointRefusal(*set, point));
        use(px30::dateTimeText(set->start));
        use(px30::timeText(set->end));
    }
    if (read.ok()) {
        // What was opened is saved back byte for byte, and fits the group buffer.
        expect(read.group.size() <= px30::GroupLimit, "a group past the buffer opened");
        expect(px30::binBytes(read.group) == file.left(4 + read.group.size()), "a group saved otherwise");
    }
}

void vr40file(Input &in)
{
    // The controller's identity as it answered, then the file.
    const int versionLength = in.byte() % 5, modelLength = in.byte() % 10;
    vr40::Identity controller;
    for (int i = 0; i < versionLength; ++i)
        controller.version.append(char(in.byte()));
    for (int i = 0; i < modelLength; ++i)
        controller.model.append(char(in.byte()));
    const vr40::CodeFile file = vr40::parseFile(in.rest());
    use(file.refusal);
    const vr40::WritePlan plan = vr40::writePlan(file, controller);
    if (!plan.go())
        return;
    // A write that goes sends something, and no more than the controller's memory holds.
    expect(plan.blocks > 0, "a write plan without blocks");
    expect(plan.blocks <= vr40::maxBlocksPerGroup(plan.blockSize), "a write plan past the memory");
    g_sink = g_sink + vr40::popupSteps(plan.popup);
    // Every block the write would send.
    for (int g = 0; g < vr40::Groups; ++g)
        for (int b = 0; b < plan.blocks; ++b)
            expect(vr40::planBlock(file, plan, g, b).size() == plan.blockSize, "a block of another size");
}

void vlmctl(Input &in)
{
    // One argument a line; the program name first, as main() hands them on.
    QStringList args{QStringLiteral("vlmctl")};
    args << QString::fromUtf8(in.rest()).split(QLatin1Char('\n'));
    use(ctl::check(args));
}

}  // namespace

QString targetName(Target t)
{
    switch (t) {
    case Target::replies: return QStringLiteral("replies");
    case Target::ascii: return QStringLiteral("ascii");
    case Target::unstuff: return QStringLiteral("unstuff");
    case Target::px30bin: return QStringLiteral("px30bin");
    case Target::vr40file: return QStringLiteral("vr40file");
    case Target::vlmctl: return QStringLiteral("vlmctl");
    }
    return {};
}

int fuzzOne(Target t, const uint8_t *data, size_t size)
{
    Input in(data, size);
    switch (t) {
    case Target::replies: replies(in); break;
    case Target::ascii: ascii(in); break;
    case Target::unstuff: unstuff(in); break;
    case Target::px30bin: px30bin(in); break;
    case Target::vr40file: vr40file(in); break;
    case Target::vlmctl: vlmctl(in); break;
    }
    return 0;
}

}  // namespace vlm::fuzz
