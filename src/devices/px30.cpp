/*
 * Drives the PX30 test unit over a ComPort: it builds checksum-frame requests, exchanges them,
 * turns the replies into OpResult values and registers the "px30" command-line verbs. Most
 * commands go through plain(), which accepts a reply by its length and header and only logs
 * whether its sum check fits. acquire() reads the live reply itself and judges its check and
 * length field. A recorded group is read chunk by chunk through GroupTransfer, driven by
 * readGroup() after queryGroups() confirms the group exists, and then groupDate(). model() builds
 * the verb table once.
 */
#include "devices/px30.h"

#include "devices/modeltable.h"
#include "devices/px30chart.h"
#include "link/checks.h"
#include "link/checksumframe.h"
#include "link/trafficlog.h"
#include "link/comport.h"
#include "link/exchange.h"

#include <QTime>

namespace vlm::px30 {

namespace {
// Gives the free functions tr() with the "Px30" translation context, so the Chinese texts can be
// looked up under one name.
struct Tr
{
    Q_DECLARE_TR_FUNCTIONS(Px30)
};

constexpr int PauseMs = 50;          // the unit's pace before a reply is read
// Used three times in acquire(): the first wait for a whole live reply, the late-reply wait, and
// the wait for the tail of a longer reply.
constexpr int LiveWaitMs = 1000;
constexpr int ByteGapMs = 1000;      // the unit's port: a second between bytes ends a read

// The unit's read time-outs: 50 ms a byte and 50 ms, plus the pause before.
int readTimeoutMs(int bytes) { return PauseMs + 50 * bytes + 50; }

// Each int is cut to its low byte, so 0x1FF becomes 0xFF; setAd relies on this to send `value >>
// 8` and `value` as its high and low bytes.
QByteArray byteList(std::initializer_list<int> list)
{
    QByteArray b;
    for (int v : list)
        b.append(char(v & 0xFF));
    return b;
}

// Packs two decimal digits into one byte, 59 becoming 0x59; only 0..99 fit, which is why clockData
// splits the year into century and year in century.
int toBcd(int v) { return (v / 10) << 4 | (v % 10); }

QString stamp() { return QTime::currentTime().toString(QStringLiteral("HH:mm:ss.zzz")); }

void logTraffic(const ComPort &port, const QByteArray &sent, const QByteArray &got, const char *verdict)
{
    // One debug line per exchange: time of day, port, baud, both byte strings and the unit's own
    // verdict word.
    qCDebug(lcTraffic).noquote() << stamp() << port.displayName() << port.baud() << "tx" << sent.toHex(' ') << "rx"
                                 << got.toHex(' ') << verdict;
    // The monitor's five words for the unit's own ones.
    const QByteArray v(verdict);
    // The order of tests matters: "chunk" counts as good, "wrong check" is matched before
    // emptiness, and any other verdict with nothing received becomes Silent. So "short header"
    // with no bytes is Silent, "short wait" with some bytes is Short, and "too long" falls to
    // WrongReply.
    const Verdict word = v == "good" || v == "chunk"        ? Verdict::Good
                         : v == "wrong check"               ? Verdict::WrongCheck
                         : got.isEmpty()                    ? Verdict::Silent
                         : v.startsWith("short")            ? Verdict::Short
                                                            : Verdict::WrongReply;
    trafficlog::record(port.displayName(), port.baud(), sent, got, word);
}

// Needs at least 5 bytes and checks bytes 0, 1, 3 and 4; byte 2 is not compared. The address is
// matched on its low byte only, which is why addressRefusal keeps addresses to 0..255.
bool headerIsOurs(const QByteArray &h, long long address, quint8 command)
{
    return h.size() >= 5 && quint8(h[0]) == sumframe::Start && quint8(h[1]) == FrameType
        && quint8(h[3]) == quint8(address & 0xFF) && quint8(h[4]) == command;
}

// A reply judged by its length alone, as the unit's replies are; whether its check fits
// goes to the traffic log only. Its address and command must still be ours: a late reply
// to another request is no answer. Bytes after it are left to the next purge.
Reply plain(ComPort &port, long long address, quint8 command, const QByteArray &data, int length)
{
    // The wait grows with the reply: a 10-byte reply gets 50 + 500 + 50 = 600 ms, an 11-byte one
    // 650 ms, the 16-byte group date 900 ms.
    Reply r = exchange(port, {request(address, command, data), length, readTimeoutMs(length), Check::None,
                              [address, command](const QByteArray &b) { return headerIsOurs(b, address, command); }});
    // More bytes than expected still count as an answer when the header is ours; the extra bytes
    // stay queued.
    if (r.outcome == Outcome::Surplus && headerIsOurs(r.bytes, address, command))
        r.outcome = Outcome::Good;
    // The check is only logged, so a reply with a wrong sum is still returned as good.
    qCDebug(lcTraffic).noquote() << stamp() << "sum check" << (sumCheckMatches(r.bytes) ? "good" : "wrong")
                                 << "(not judged)";
    return r;
}

// Reads `count` bytes as the unit's port does: a gap of a second between bytes ends it
// (`firstMs` for the first byte).
QByteArray readPaced(ComPort &port, int count, int firstMs = ByteGapMs)
{
    // Starts from what is already queued, so bytes that arrived before the call count toward
    // `count`.
    int have = port.queued();
    while (have < count) {
        const int now = port.waitRx(count, have == 0 ? firstMs : ByteGapMs);
        // A wait that brings no new byte within the gap ends the read with whatever is held.
        if (now <= have)
            break;
        have = now;
    }
    // Never takes more than `count` bytes, so anything past them stays queued for the next read.
    return port.read(std::min(have, count));
}

QString bcdTime(const QByteArray &r, int at)
{
    // The seven BCD bytes from `at` in clockData's order; the first two form the year as century *
    // 100 + year in century.
    const auto b = [&r, at](int i) { return bcd(quint8(r[at + i])); };
    return dateTimeText(secondsOf(b(0) * 100 + b(1), b(2), b(3), b(4), b(5), b(6)));
}
}  // namespace

QByteArray request(long long address, quint8 command, const QByteArray &data)
{
    // Every request carries FrameType 0x2E; the framing itself is sumframe's.
    return sumframe::request(FrameType, address, command, data);
}

// The time of day 13:05:09, for one, gives the last three bytes 0x13 0x05 0x09.
QByteArray clockData(const QDateTime &t)
{
    const QDate d = t.date();
    const QTime h = t.time();
    return byteList({toBcd(d.year() / 100), toBcd(d.year() % 100), toBcd(d.month()), toBcd(d.day()), toBcd(h.hour()),
                  toBcd(h.minute()), toBcd(h.second())});
}

// Cells numbered labels, then the seven rows for total, current, three temperatures and two analog
// inputs, in the same order as liveKeys().
QStringList liveLabels()
{
    QStringList l;
    for (int i = 1; i <= Cells; ++i)
        l << QString::asprintf(Tr::tr("电压%d").toUtf8().constData(), i);
    l << Tr::tr("总电压") << Tr::tr("电流") << Tr::tr("温度1") << Tr::tr("温度2") << Tr::tr("温度3") << Tr::tr("模拟量1")
      << Tr::tr("模拟量2");
    return l;
}

// List 2 shows only the first Words rows of list 1.
QStringList pointLabels() { return liveLabels().mid(0, Words); }

// decodeLive() and showFile() pick keys by position, so this order must stay the same as
// liveLabels() and the reply layout.
QStringList liveKeys()
{
    QStringList k;
    for (int i = 1; i <= Cells; ++i)
        k << QStringLiteral("v%1").arg(i);
    k << QStringLiteral("total") << QStringLiteral("current") << QStringLiteral("t1") << QStringLiteral("t2")
      << QStringLiteral("t3") << QStringLiteral("a1") << QStringLiteral("a2");
    return k;
}

// Values are 16-bit words at odd offsets from 7: cell i at 7 + 2i (cell 40 at 85), total at 87,
// current 89, temperatures 91 to 95, analog inputs 97 and 99. The fixed key indices 40 to 46
// assume 40 cells.
Values decodeLive(const QByteArray &r, long long vr, long long ir)
{
    const QStringList keys = liveKeys();
    const auto w = [&r](int at) { return double(wordAt(r, at)); };
    Values v;
    for (int i = 0; i < Cells; ++i)
        v.append({keys[i], QString::asprintf("%.03f", w(7 + 2 * i) * double(vr) / 32768.0)});
    // Total voltage uses a fixed 600 range: raw 16384 gives "300.00".
    v.append({keys[40], QString::asprintf("%.02f", w(87) * 600.0 / 32768.0)});
    // Mid-scale is zero current: raw 16384 gives 0.00, and raw 32768 with Ir 200 gives "100.00";
    // readings below mid-scale come out negative.
    v.append({keys[41], QString::asprintf("%.02f", double(ir) * (w(89) / 32768.0 - 0.5))});
    for (int i = 0; i < 3; ++i)
        v.append({keys[42 + i], QString::asprintf("%.01f", w(91 + 2 * i) * 125.0 / 32768.0 - 25.0)});
    for (int i = 0; i < 2; ++i)
        v.append({keys[45 + i], QString::asprintf("%.03f", w(97 + 2 * i) * 5.0 / 32768.0)});
    return v;
}

QString addressRefusal(long long address)
{
    // Bounds are inclusive: 0 and 255 may be sent, 256 is refused.
    return address < 0 || address > 255 ? Tr::tr("地址范围为0~255,请正确输入!!!") : QString();
}

QString channelRefusal(long long channel)
{
    // Valid channels are 0..Channels-1; Channels itself is refused.
    return channel < 0 || channel >= Channels ? Tr::tr("通道号无效!") : QString();
}

QString adRefusal(long long value)
{
    // AdLeast and AdMost themselves are accepted.
    return value < AdLeast || value > AdMost ? Tr::tr("AD值无效,系数值范围为900～1100!") : QString();
}

OpResult setClock(ComPort &port, long long address, const QDateTime &time)
{
    if (const QString why = addressRefusal(address); !why.isEmpty())
        return OpResult::refused(why);
    const Reply r = plain(port, address, SetClock, clockData(time), 10);
    // Byte 7 of the 10-byte reply must be 0xFF, the unit's done byte.
    if (!r.good() || quint8(r.bytes[7]) != 0xFF)
        return OpResult::failed(Tr::tr("设置系统时间失败"));
    // The text and the "time" value echo the time that was sent, not one read back from the unit.
    const QString sent = time.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    return OpResult::good(Tr::tr("设置系统时间成功:") + sent, {{QStringLiteral("time"), sent}});
}

OpResult queryGroups(ComPort &port, long long address)
{
    if (const QString why = addressRefusal(address); !why.isEmpty())
        return OpResult::refused(why);
    const Reply r = plain(port, address, QueryGroups, {}, 11);
    if (!r.good())
        return OpResult::failed(Tr::tr("通讯失败!"));
    // Byte 7 is the number of groups and byte 8 the number still being recorded.
    const int total = quint8(r.bytes[7]), recording = quint8(r.bytes[8]);
    // "completed" is total - recording and is not clamped; readGroup treats zero or less as no
    // data.
    return OpResult::good(QString::asprintf(Tr::tr("共%d条曲线,%d条在画").toUtf8().constData(), total, recording),
                          {{QStringLiteral("total"), QString::number(total)},
                           {QStringLiteral("recording"), QString::number(recording)},
                           {QStringLiteral("completed"), QString::number(total - recording)}});
}

OpResult clearGroups(ComPort &port, long long address)
{
    if (const QString why = addressRefusal(address); !why.isEmpty())
        return OpResult::refused(why);
    const Reply r = plain(port, address, ClearGroups, {}, 10);
    // Like setClock, success needs 0xFF in byte 7 as well as a whole reply.
    if (!r.good() || quint8(r.bytes[7]) != 0xFF)
        return OpResult::failed(Tr::tr("清除失败!"));
    return OpResult::good(Tr::tr("清除成功!"));
}

OpResult readAd(ComPort &port, long long address, long long channel)
{
    if (const QString why = addressRefusal(address); !why.isEmpty())
        return OpResult::refused(why);
    if (const QString why = channelRefusal(channel); !why.isEmpty())
        return OpResult::refused(why);
    // The channel goes out as one byte; the 11-byte reply carries the coefficient as the word at
    // byte 7.
    const Reply r = plain(port, address, ReadAd, byteList({int(channel)}), 11);
    if (!r.good())
        return OpResult::failed(Tr::tr("读取失败!"));
    return OpResult::good({}, {{QStringLiteral("value"), QString::asprintf("%d", int(wordAt(r.bytes, 7)))}});
}

OpResult setAd(ComPort &port, long long address, long long channel, long long value)
{
    if (const QString why = addressRefusal(address); !why.isEmpty())
        return OpResult::refused(why);
    if (const QString why = channelRefusal(channel); !why.isEmpty())
        return OpResult::refused(why);
    if (const QString why = adRefusal(value); !why.isEmpty())
        return OpResult::refused(why);
    // The value goes out high byte first: 1000 becomes 0x03 0xE8.
    const Reply r = plain(port, address, SetAd, byteList({int(channel), int(value >> 8), int(value)}), 10);
    // Only the reply's length and header are judged here; byte 7 is not compared with 0xFF.
    if (!r.good())
        return OpResult::failed(Tr::tr("设置失败!"));
    return OpResult::good(Tr::tr("设置成功!"));
}

OpResult acquire(ComPort &port, long long address, long long vr, long long ir)
{
    if (const QString why = addressRefusal(address); !why.isEmpty())
        return OpResult::refused(why);
    const QByteArray frame = request(address, Live, {});
    QByteArray got;
    const char *verdict = "write failed";
    // Live replies bypass exchange(): the port is read directly so that a reply longer than 109
    // bytes can be taken whole.
    if (sendRequest(port, frame)) {
        // Waits up to LiveWaitMs for a full 109-byte reply.
        int queued = port.waitRx(LiveLength, LiveWaitMs);
        if (queued < LiveLength)
            expectLateReply(port, frame, LiveWaitMs);
        // A longer reply may still be arriving: take it whole (up to the most there is),
        // while its bytes keep coming; a peer that never stops goes past the most.
        if (queued >= LiveLength)
            queued = port.waitRx(LiveMost + 1, LiveWaitMs, std::max(20, 3 * charGapUs(port.baud()) / 1000));
        // "short wait" stands whenever fewer than LiveLength bytes are queued.
        verdict = "short wait";
        // An oversized burst is read off the port, so it cannot spill into the next request, and
        // then rejected.
        if (queued > LiveMost) {
            got = port.read(queued);
            verdict = "too long";
        } else if (queued >= LiveLength) {
            // The sum covers bytes 0..106 and is compared with the word at 107; the length field
            // at byte 5 must be 109 - 9 = 100. Bytes past 109 in a longer reply are read and not
            // judged.
            got = port.read(queued);
            const bool sum = got.size() >= LiveLength
                && CalcSumCheck(reinterpret_cast<const uint8_t *>(got.constData()), 107) == wordAt(got, 107);
            // The length field must say what the check covers: one that lies is no live reply.
            const bool length = got.size() >= LiveLength && wordAt(got, 5) == LiveLength - 9;
            // A short read is judged first, then the check, then the header and length field.
            verdict = got.size() < queued ? "short read"
                : !sum                    ? "wrong check"
                : !headerIsOurs(got, address, Live) || !length ? "wrong reply"
                                                               : "good";
        } else {
            // A partial reply is still drained from the port and logged under "short wait".
            got = port.read(queued);
        }
    }
    logTraffic(port, frame, got, verdict);
    // Only a "good" verdict yields values; every other verdict gives the same failure text.
    if (qstrcmp(verdict, "good") != 0)
        return OpResult::failed(Tr::tr("通讯失败!"));
    return OpResult::good({}, decodeLive(got, vr, ir));
}

OpResult groupDate(ComPort &port, long long address, long long group)
{
    if (const QString why = addressRefusal(address); !why.isEmpty())
        return OpResult::refused(why);
    // The group number goes out as one byte; the 16-byte reply holds the seven BCD time bytes from
    // byte 7.
    const Reply r = plain(port, address, GroupDate, byteList({int(group)}), 16);
    if (!r.good())
        return OpResult::failed(Tr::tr("读数据失败"));
    return OpResult::good({}, {{QStringLiteral("date"), bcdTime(r.bytes, 7)}});
}

// ---- the chunked group read ----

int GroupTransfer::expected() const
{
    // The point count is read from the bytes held so far, so the result is 0 before the first
    // chunk and meaningful only once the group header has arrived.
    return m_bytes.isEmpty() ? 0 : GroupHeader + PointSize * pointCount(m_bytes);
}

OpResult GroupTransfer::next(ComPort &port, long long address, long long group)
{
    // Once Done or Failed, further calls fail at once without touching the port.
    if (m_state != State::Reading)
        return OpResult::failed();
    // Every failure below sets Failed, so the readGroup loop stops after one bad chunk.
    const auto fail = [this](const QString &text) {
        m_state = State::Failed;
        return OpResult::failed(text);
    };
    if (const QString why = addressRefusal(address); !why.isEmpty())
        return fail(why);
    // The request is the same for every chunk; the unit keeps track of which chunk comes next.
    const QByteArray frame = request(address, ReadGroup, byteList({int(group), 0x00}));
    // Stale bytes are purged before the request, so a late reply to an earlier request is not read
    // as this chunk's header.
    port.purge();
    port.keepSilence(silenceUs(port.baud()));
    if (!port.write(frame)) {
        logTraffic(port, frame, {}, "write failed");
        return fail(Tr::tr("读数据失败"));
    }
    // The unit's 50 ms before a read only delayed the reading; waiting for the bytes
    // themselves covers it.
    const QByteArray head = readPaced(port, 7, PauseMs + ByteGapMs);
    if (head.size() < 7 || !headerIsOurs(head, address, ReadGroup)) {
        logTraffic(port, frame, head, head.size() < 7 ? "short header" : "wrong reply");
        return fail(Tr::tr("读数据失败"));
    }
    // The word at byte 5 is the chunk's data length.
    const int length = wordAt(head, 5);
    // A chunk over 900 bytes, or one that would push the group past GroupLimit, fails with an
    // empty text after being logged.
    if (length > ChunkSize || m_bytes.size() + length > GroupLimit) {
        logTraffic(port, frame, head, length > ChunkSize ? "chunk too long" : "group too long");
        return fail({});
    }
    // The body is the data length plus two trailing bytes; only the data is kept.
    const QByteArray body = readPaced(port, length + 2);  // the last two bytes are not used
    logTraffic(port, frame, head + body, body.size() < length + 2 ? "short chunk" : "chunk");
    if (body.size() < length + 2)
        return fail(Tr::tr("读数据失败"));
    m_bytes.append(body.left(length));
    // Any chunk shorter than 900 ends the group. A 2000-byte group comes as 900, 900 and 200,
    // while an 1800-byte group needs a following chunk of length 0.
    if (length < ChunkSize)
        m_state = State::Done;
    return OpResult::good({}, {{QStringLiteral("bytes"), QString::number(m_bytes.size())}});
}

QString stopAcquisitionText() { return Tr::tr("请先停止连续采集"); }

OpResult readGroup(ComPort &port, long long address, long long group, QByteArray *out, const JobControl &job)
{
    const OpResult q = queryGroups(port, address);
    // A refused address passes through unchanged; any other query failure becomes "读数据错误".
    if (q.status == Status::Refused)
        return q;
    if (!q.ok())
        return OpResult::failed(Tr::tr("读数据错误"));
    const int completed = q.value(QStringLiteral("completed")).toInt();
    if (completed <= 0)
        return OpResult::failed(Tr::tr("无曲线数据"));
    // Groups are numbered from 1 up to the completed count; a group still being recorded cannot be
    // read.
    if (group < 1 || group > completed)
        return OpResult::failed(Tr::tr("无该条曲线数据"));
    GroupTransfer t;
    // next()'s result is ignored; the state alone drives the loop, and a stop request is checked
    // before each chunk.
    while (t.state() == GroupTransfer::State::Reading) {
        if (job.stopped()) {
            OpResult stopped = OpResult::failed(stoppedMessage());
            // A stopped read reports how many bytes it had taken, in the value "bytes".
            stopped.values = {{QStringLiteral("bytes"), QString::number(t.bytes().size())}};
            return stopped;
        }
        t.next(port, address, group);
    }
    // Conversion runs only after a complete read, so a failed transfer and unconvertible bytes
    // both give groupErrorText().
    const std::optional<CurveSet> set = t.state() == GroupTransfer::State::Done ? convertGroup(t.bytes()) : std::nullopt;
    if (!set)
        return OpResult::failed(groupErrorText());
    // `out` is written only on success; on any failure the caller's buffer is left as it was.
    if (out)
        *out = t.bytes();
    // groupDate's outcome is not checked: the read stays good and "date" holds whatever value that
    // result carries.
    const OpResult d = groupDate(port, address, group);
    return OpResult::good({}, {{QStringLiteral("points"), QString::asprintf("%d", set->points())},
                               {QStringLiteral("date"), d.value(QStringLiteral("date"))}});
}

// ---- the command line ----

namespace {
VerbSpec verb(const char *name, const char *summary, QList<ArgSpec> args, VerbOp run, QStringList keys = {})
{
    // Builds the verb from Latin-1 name and summary; the argument list is set afterwards because
    // makeVerb does not take it.
    VerbSpec v = makeVerb(QString::fromLatin1(name), QString::fromLatin1(summary), std::move(run), keys);
    v.args = std::move(args);
    return v;
}

OptionSpec option(const char *name, ArgSpec value, bool required = false)
{
    return {QString::fromLatin1(name), std::move(value), required};
}

ArgSpec flag(const char *name) { return makeArg(QString::fromLatin1(name), ArgKind::Flag); }

// Parses with Qt::ISODate, as the set-clock verb does, so a time that passes this check also
// parses there.
QString timeRefusal(const QString &text)
{
    return QDateTime::fromString(text, Qt::ISODate).isValid()
        ? QString()
        : Tr::tr("%1 需要 %2").arg(QStringLiteral("--time"), QStringLiteral("YYYY-MM-DDTHH:MM:SS"));
}

// The file a --save names: ".bin" is added only when the name lacks it.
QString binPath(const QString &path)
{
    // The test ignores case: "run" becomes "run.bin", while "RUN.BIN" is kept as it is.
    return path.endsWith(QLatin1String(".bin"), Qt::CaseInsensitive) ? path : path + QStringLiteral(".bin");
}

OpResult showFile(const VerbCall &c)
{
    const FileRead f = readBinFile(c.text(QStringLiteral("FILE")));
    if (!f.ok())
        return OpResult::failed(f.error);
    const CurveSet set = *convertGroup(f.group);
    OpResult r = OpResult::good({}, {{QStringLiteral("points"), QString::asprintf("%d", set.points())},
                                     {QStringLiteral("date"), groupDateText(f.group)},
                                     {QStringLiteral("start"), dateTimeText(set.start)},
                                     {QStringLiteral("end"), dateTimeText(set.end)}});
    // Point values are appended under liveKeys() in the order pointTexts returns them.
    if (c.has(QStringLiteral("--point"))) {
        const long long p = c.integer(QStringLiteral("--point"));
        if (const QString why = pointRefusal(set, p); !why.isEmpty())
            return OpResult::failed(why);
        const QStringList texts = pointTexts(set, p);
        const QStringList keys = liveKeys();
        for (int j = 0; j < texts.size(); ++j)
            r.values.append({keys[j], texts[j]});
    }
    // Here the name is used exactly as given, without binPath's ".bin".
    if (c.has(QStringLiteral("--save"))) {
        if (const QString why = writeBinFile(c.text(QStringLiteral("--save")), f.group); !why.isEmpty())
            return OpResult::failed(why);
    }
    return r;
}

OpResult chart(const VerbCall &c)
{
    const FileRead f = readBinFile(c.text(QStringLiteral("FILE")));
    if (!f.ok())
        return OpResult::failed(f.error);
    CurveDrawing drawing;
    drawing.set = *convertGroup(f.group);
    if (c.has(QStringLiteral("--hide")))
        for (int cell : hideList(c.text(QStringLiteral("--hide"))))
            drawing.visible[cell - 1] = false;
    const bool printing = c.has(QStringLiteral("--print-mode"));
    const QString png = c.text(QStringLiteral("--png")), pdf = c.text(QStringLiteral("--pdf"));
    // draw.check guarantees exactly one of --png and --pdf, so without --png this is a PDF.
    const QString why = c.has(QStringLiteral("--png")) ? renderPng(drawing, png, printing) : renderPdf(drawing, pdf, printing);
    if (!why.isEmpty())
        return OpResult::failed(why);
    return OpResult::good({}, {{QStringLiteral("points"), QString::asprintf("%d", drawing.set.points())}});
}

ModelEntry makeModel()
{
    // The unit's baud rates, with 9600 as the default.
    ModelEntry m = modelEntry(QStringLiteral("px30"), QStringLiteral("PX30"), {1200, 2400, 4800, 9600, 14400, 19200},
                              9600, 0, 1000);
    VerbSpec clock = verb("set-clock", "Sets the unit's clock to the PC's time, or to --time.", {},
                          [](ComPort &p, const VerbCall &c) {
                              // With no --time, the PC's current time is sent.
                              const QDateTime t = c.has(QStringLiteral("--time"))
                                  ? QDateTime::fromString(c.text(QStringLiteral("--time")), Qt::ISODate)
                                  : QDateTime::currentDateTime();
                              return setClock(p, c.address, t);
                          },
                          {"time"});
    ArgSpec when = textArg(QStringLiteral("YYYY-MM-DDTHH:MM:SS"));
    when.check = timeRefusal;
    clock.options = {option("--time", when)};

    VerbSpec live = verb("acquire", "One live acquisition; --vrange V (default 17) and --irange I (default 200).",
                         {},
                         [](ComPort &p, const VerbCall &c) {
                             // The ranges default to 17 for Vr and 200 for Ir, as the decodeLive
                             // scaling expects.
                             const long long vr = c.has(QStringLiteral("--vrange")) ? c.integer(QStringLiteral("--vrange")) : 17;
                             const long long ir = c.has(QStringLiteral("--irange")) ? c.integer(QStringLiteral("--irange")) : 200;
                             return acquire(p, c.address, vr, ir);
                         },
                         liveKeys());
    live.options = {option("--vrange", integerArg(QStringLiteral("V"), 0, 100000)),
                    option("--irange", integerArg(QStringLiteral("I"), 0, 100000))};
    // The live acquisition is marked as a watch verb.
    live.watch = true;

    VerbSpec read = verb("read-group", "Reads recorded group G (1..) into memory; --save FILE writes it as a .bin.",
                         {integerArg(QStringLiteral("G"), 1, 255)},
                         [](ComPort &p, const VerbCall &c) {
                             QByteArray group;
                             OpResult r = readGroup(p, c.address, c.integer(QStringLiteral("G")), &group, c.job);
                             // The file is written only after a good read, with ".bin" added when
                             // missing.
                             if (r.ok() && c.has(QStringLiteral("--save"))) {
                                 if (const QString why = writeBinFile(binPath(c.text(QStringLiteral("--save"))), group);
                                     !why.isEmpty())
                                     return OpResult::failed(why);
                             }
                             return r;
                         },
                         {"points", "date"});
    read.options = {option("--save", fileArg())};
    // Stoppable, because readGroup checks the job between chunks.
    read.stoppable = true;

    VerbSpec show = makeVerb(QStringLiteral("show-file"),
                             QStringLiteral("Shows a saved group; --point P its values at point P; --save FILE2 writes "
                                            "it again (to exactly that name)."),
                             {}, {"points", "date", "start", "end", "v1..v40", "total"});
    show.args = {fileArg()};
    show.options = {option("--point", integerArg(QStringLiteral("P"), 1, 255)),
                    option("--save", fileArg(QStringLiteral("FILE2")))};
    show.local = showFile;

    VerbSpec draw = makeVerb(QStringLiteral("chart"),
                             QStringLiteral("Draws a saved group as the curve window does, into --png OUT or --pdf OUT; "
                                            "--print-mode as printed; --hide LIST leaves out cells (\"1,3,5-7\")."),
                             {}, {"points"});
    draw.args = {fileArg()};
    ArgSpec hide = textArg(QStringLiteral("LIST"));
    // A list that names no valid cell is refused before the chart is drawn.
    hide.check = [](const QString &t) { return hideList(t).isEmpty() ? Tr::tr("%1 需要1..40号电池").arg(QStringLiteral("--hide")) : QString(); };
    draw.options = {option("--png", fileArg(QStringLiteral("OUT"))), option("--pdf", fileArg(QStringLiteral("OUT"))),
                    option("--print-mode", flag("")), option("--hide", hide)};
    // Exactly one of --png and --pdf must be given; both or neither is refused.
    draw.check = [](const VerbCall &c) {
        return c.has(QStringLiteral("--png")) == c.has(QStringLiteral("--pdf"))
            ? Tr::tr("%1 需要 %2 或 %3").arg(QStringLiteral("chart"), QStringLiteral("--png OUT"), QStringLiteral("--pdf OUT"))
            : QString();
    };
    draw.local = chart;

    // The panel's texts for a channel or coefficient out of range, whatever the value.
    ArgSpec channelArg = integerArg(QStringLiteral("CH"), 0, Channels - 1);
    // Replaces the range check's message with the panel's own channel text, built from the same
    // bounds.
    channelArg.check = [](const QString &v) { return channelRefusal(v.toLongLong()); };
    ArgSpec adArg = integerArg(QStringLiteral("V"), AdLeast, AdMost);
    adArg.check = [](const QString &v) { return adRefusal(v.toLongLong()); };
    m.verbs = {
        clock,
        verb("query-groups", "Queries the number of recorded groups.", {},
             [](ComPort &p, const VerbCall &c) { return queryGroups(p, c.address); }, {"total", "recording"}),
        verb("clear-groups", "Clears every recorded group.", {},
             [](ComPort &p, const VerbCall &c) { return clearGroups(p, c.address); }),
        verb("read-ad", "Reads the AD coefficient of channel CH (0..49).", {channelArg},
             [](ComPort &p, const VerbCall &c) { return readAd(p, c.address, c.integer(QStringLiteral("CH"))); }, {"value"}),
        verb("set-ad", "Sets the AD coefficient of channel CH (0..49) to V (900..1100).",
             {channelArg, adArg},
             [](ComPort &p, const VerbCall &c) {
                 return setAd(p, c.address, c.integer(QStringLiteral("CH")), c.integer(QStringLiteral("V")));
             }),
        live,
        read,
        show,
        draw,
    };
    return m;
}
}  // namespace

const ModelEntry &model()
{
    // Built on first use; a function-local static is initialised once, even when first reached
    // from several threads.
    static const ModelEntry m = makeModel();
    return m;
}

}  // namespace vlm::px30
