/*
 * Implements the VR40 controller's operations on top of the vr40family framing. One-shot requests
 * cover temperature, address, baud, auto-start, version and model, and remote codes are sent or
 * learned with stuffed replies judged by their check. A backup first reads the identity and takes
 * the block size from the version. The first block's length word then fixes the blocks per group,
 * and Groups × k blocks fill a buffer that goes, behind a 13-byte header, to a save callback. A
 * restore parses and checks a file, reads the identity, picks a WritePlan and writes every block
 * in group order. makeModel turns all of this into command-line verbs whose checks run before the
 * port is opened.
 */
#include "devices/vr40.h"

#include "devices/modeltable.h"
#include "devices/vr40frames.h"
#include "link/checksumframe.h"
#include "devices/safefile.h"
#include "link/comport.h"
#include "link/trafficlog.h"

#include <QFile>
#include <QSaveFile>
#include <QThread>

#include <algorithm>

namespace vlm::vr40 {

using namespace vr40family;

namespace {
// Gives this file's helpers tr() under the translation context Vr40, the same context
// vr40frames.cpp declares, so both files share one set of translations.
struct Tr
{
    Q_DECLARE_TR_FUNCTIONS(Vr40)
};

// Reply waits in milliseconds: 500 for ordinary requests and identity reads, 1000 only for the
// auto-start setting.
constexpr int WaitMs = 500;
constexpr int AutoStartWaitMs = 1000;

// Each int is masked to its low byte, so bytes({baud >> 8, baud}) with 9600 (0x2580) gives 25 80,
// high byte first.
QByteArray bytes(std::initializer_list<int> list)
{
    QByteArray b;
    for (int v : list)
        b.append(char(v & 0xFF));
    return b;
}

QString transferFailure() { return Tr::tr("读取出错!"); }
QString unknownVersionText() { return Tr::tr("控制器的版本未知!"); }

// Silent, not a code reply (WrongReply), too short to carry a check, wrong check, or good.
Verdict codeVerdict(const QByteArray &received)
{
    if (received.isEmpty())
        return Verdict::Silent;
    if (quint8(received[0]) != CodeStart)
        return Verdict::WrongReply;
    const QByteArray d = unstuff(received);
    // Below four bytes the check would be one of the bytes it checks.
    if (d.size() < CodeReplyMin)
        return Verdict::Short;
    // The check covers unstuffed bytes 1 and 2 only: 00 and 05 give replyCheck(5) = 0xA1, which
    // must be the last byte whatever lies between.
    return quint8(d[d.size() - 1]) == replyCheck(quint8(d[1]) + quint8(d[2])) ? Verdict::Good : Verdict::WrongCheck;
}
}  // namespace

// ---- remote-control codes ----

OpResult judgeCodeReply(const QByteArray &received, bool learn)
{
    // Only a wrong check gets a detailed message, showing the two bytes and the check they called
    // for; silent, short and wrong replies share one read-error text.
    switch (codeVerdict(received)) {
    case Verdict::Good: return OpResult::good(learn ? Tr::tr("开始学习!!!") : Tr::tr("发码成功!!!"));
    case Verdict::WrongCheck: {
        const QByteArray d = unstuff(received);
        // WrongCheck is only reached with at least CodeReplyMin unstuffed bytes, so indexes 1 and
        // 2 exist here.
        const int d1 = quint8(d[1]), d2 = quint8(d[2]);
        return OpResult::failed(QString::asprintf("%X %X %X ", d1, d2, replyCheck(d1 + d2)) + Tr::tr("检验错!"));
    }
    default: return OpResult::failed(Tr::tr("读数据错误！"));
    }
}

QString codeReplyRemark(const QByteArray &received, bool learn, long long address, quint8 code)
{
    const QByteArray d = unstuff(received);
    QByteArray usual;
    // The expected reply repeats the request's 00, address, learn flag and code after CodeStart;
    // its check covers bytes 1 and 2 alone, which is replyCheck of the address since byte 1 is 0.
    usual.append(char(CodeStart)).append('\0').append(char(address & 0xFF)).append(char(learn ? 1 : 0)).append(char(code));
    usual.append(char(replyCheck(int(address & 0xFF))));
    if (d == usual)
        return {};
    return Tr::tr("格式 %1，应为 %2").arg(QString::fromLatin1(d.toHex(' ')), QString::fromLatin1(usual.toHex(' ')));
}

OpResult sendCode(ComPort &port, long long address, bool learn, quint8 code)
{
    // Stuffed replies vary in length: what arrives within the port's read time-outs,
    // counted from when the request has left.
    const QByteArray frame = remoteFrame(address, learn, code);
    // A send that fails returns before anything is read or logged.
    if (!sendRequest(port, frame))
        return OpResult::failed(Tr::tr("读数据错误！"));
    const QByteArray received = port.read(CodeReplyMax);
    const OpResult verdict = judgeCodeReply(received, learn);
    // On a failed verdict the frame and a bound of 5 * 20 + 5 = 105 are handed to expectLateReply
    // before the exchange is logged.
    if (!verdict.ok())
        expectLateReply(port, frame, 5 * CodeReplyMax + 5);
    const QString note = verdict.ok() ? codeReplyRemark(received, learn, address, code) : QString();
    qCDebug(lcTraffic).noquote() << port.displayName() << port.baud() << "tx" << frame.toHex(' ') << "rx"
                                 << received.toHex(' ') << note;
    // The log gets the raw verdict from codeVerdict, which is finer than the OpResult, and gets
    // the remark only for good replies.
    trafficlog::record(port.displayName(), port.baud(), frame, received, codeVerdict(received), note);
    return verdict;
}

// ---- one-shot operations ----

bool probe(ComPort &port, int address)
{
    // Two tries, each with the short ProbeWaitMs; the first good temperature reply counts as a
    // controller found.
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (send(port, address, ReadTemperature, {}, ShortReply, ProbeWaitMs).good())
            return true;
    }
    return false;
}

OpResult read(ComPort &port, long long address)
{
    const Reply r = send(port, address, ReadTemperature, {}, ShortReply, WaitMs);
    if (!r.good())
        return OpResult::failed(failureText(r));
    // The temperature word starts at reply offset 7, where the data bytes begin in every reply
    // this file reads.
    return OpResult::good({}, {{QStringLiteral("temperature"), temperatureText(wordAt(r.bytes, 7))}});
}

OpResult setAddress(ComPort &port, long long address, long long newAddress)
{
    return vr40family::setAddress(port, address, newAddress, WaitMs);
}

OpResult setBaud(ComPort &port, long long address, int baud)
{
    // Unlisted rates are refused before anything is sent.
    if (const QString why = baudRefusal(baud); !why.isEmpty())
        return OpResult::refused(why);
    const Reply r = send(port, address, SetBaud, bytes({baud >> 8, baud}), ShortReply, WaitMs);
    if (!r.good())
        return OpResult::failed(failureText(r));
    return OpResult::good(Tr::tr("波特率设置成功!!!"));
}

OpResult setAutoStart(ComPort &port, long long address, bool on)
{
    const Reply r = send(port, address, SetAutoStart, bytes({0x00, on ? 1 : 0}), ShortReply, AutoStartWaitMs);
    // Short or surplus replies count as a failed setting; any other outcome that is not good is
    // reported as a check error.
    if (r.shortReply() || r.outcome == Outcome::Surplus)
        return OpResult::failed(Tr::tr("设置操作失败!"));
    if (!r.good())
        return OpResult::failed(Tr::tr("校验码出错!"));
    return OpResult::good(Tr::tr("设置操作成功!"), {{QStringLiteral("state"), on ? Tr::tr("开") : Tr::tr("关")}});
}

OpResult readVersionText(ComPort &port, long long address)
{
    const Reply v = send(port, address, ReadVersion, {}, VersionReply, WaitMs);
    if (!v.good())
        return OpResult::failed(Tr::tr("读取版本号出错!"));
    // Reply bytes 7..10, cut at the first zero byte.
    return OpResult::good({}, {{QStringLiteral("version"), QString::fromLatin1(textPart(v.bytes.mid(7, 4)))}});
}

OpResult readModelText(ComPort &port, long long address)
{
    const Reply m = send(port, address, ReadModel, {}, ModelReply, WaitMs);
    if (!m.good())
        return OpResult::failed(Tr::tr("读取型号出错!"));
    // Reply bytes 7..15, cut at the first zero byte.
    return OpResult::good({}, {{QStringLiteral("model"), QString::fromLatin1(textPart(m.bytes.mid(7, 9)))}});
}

OpResult readInfo(ComPort &port, long long address, int pauseMs)
{
    // Both reads always run, version after pauseMs and model after twice that (500 and 1000 ms by
    // default). Values of the reads that worked are kept, and each failure adds one message line
    // and makes the whole result Failed.
    QThread::msleep(ulong(pauseMs));
    const OpResult v = readVersionText(port, address);
    QThread::msleep(ulong(2 * pauseMs));
    const OpResult m = readModelText(port, address);
    OpResult out = OpResult::good({}, v.values + m.values);
    QStringList failures;
    for (const OpResult *r : {&v, &m}) {
        if (!r->ok())
            failures << r->message;
    }
    if (!failures.isEmpty()) {
        out.status = Status::Failed;
        out.message = failures.join(QLatin1Char('\n'));
    }
    return out;
}

QString infoText(const QString &model, const QString &version)
{
    // The translated format goes through UTF-8 into asprintf; trimmed drops the blanks an empty
    // model or version leaves.
    return QString::asprintf(Tr::tr("型号:%s 版本:%s").toUtf8().constData(), model.toUtf8().constData(),
                             version.toUtf8().constData())
        .trimmed();
}

// ---- code memory ----

std::optional<Identity> readIdentity(ComPort &port, long long address, int pauseMs)
{
    // Model comes before version here, the reverse of readInfo. The fields keep the raw 9 and 4
    // bytes, zero padding included, and callers cut them with textPart.
    const Reply m = send(port, address, ReadModel, {}, ModelReply, WaitMs);
    if (!m.good())
        return std::nullopt;
    QThread::msleep(ulong(pauseMs));
    const Reply v = send(port, address, ReadVersion, {}, VersionReply, WaitMs);
    if (!v.good())
        return std::nullopt;
    return Identity{m.bytes.mid(7, 9), v.bytes.mid(7, 4)};
}

int blockSize(const QByteArray &version)
{
    // Compares whole arrays, so both the four raw version bytes and their textPart match; anything
    // else gives 0, which callers treat as an unknown version.
    if (version == "V2.2")
        return 128;
    if (version == "V2.1")
        return 256;
    return 0;
}

// Any other block size, 0 for an unknown version included, gets 300 ms.
int readPauseMs(const QByteArray &version) { return blockSize(version) == 256 ? 500 : 300; }

int readPopup(int blockSize) { return blockSize == 256 ? 208 : 207; }

int popupSteps(int popup)
{
    // Any popup not listed, 207 included, gets 244.
    switch (popup) {
    case 208: return 549;
    case 209: return 1098;
    case 210: return 122;
    default: return 244;
    }
}

int blocksPerGroup(int e, int blockSize)
{
    if (blockSize <= 0 || e <= 0)
        return 0;
    // Rounds up: E = 100 with B = 128 gives (400 + 127) / 128 = 4 blocks, while E = 96 gives
    // exactly 3.
    return (e * 4 + blockSize - 1) / blockSize;
}

std::optional<int> backupBlocks(const QByteArray &firstBlock, int blockSize)
{
    const int k = blocksPerGroup(lengthWord(firstBlock), blockSize);
    // The buffer limit is 160000 / (61 × 128) = 20 blocks for 128-byte blocks and 10 for 256-byte
    // ones.
    if (k <= 0 || k > maxBlocksPerGroup(blockSize))
        return std::nullopt;
    return k;
}

std::optional<QByteArray> readBlock(ComPort &port, long long address, int group, int block, int blockSize)
{
    // Request data is the group and block numbers, one byte each; the expected length comes from
    // sumframe::frameLength, and the wait is 5 s.
    const Reply r = send(port, address, ReadBlock, bytes({group, block}), sumframe::frameLength(blockSize), BlockWaitMs);
    if (!r.good())
        return std::nullopt;
    return r.bytes.mid(7, blockSize);
}

bool writeBlock(ComPort &port, long long address, int group, int block, const QByteArray &data)
{
    // The data is group, block, then the block's bytes; only a good short reply counts as written.
    return send(port, address, WriteBlock, bytes({group, block}) + data, ShortReply, BlockWaitMs).good();
}

int lengthWord(const QByteArray &blockData)
{
    // Low byte first: 64 01 gives 0x64 + 256 = 356. Fewer than two bytes give 0.
    return blockData.size() < 2 ? 0 : quint8(blockData[0]) + 256 * quint8(blockData[1]);
}

QByteArray fileBytes(const QByteArray &version, const QByteArray &model, const QByteArray &memory)
{
    // Version and model are cut or zero-padded to exactly 4 and 9 bytes, so the memory always
    // starts at HeaderBytes = 13.
    QByteArray f = version.left(4).leftJustified(4, '\0') + model.left(9).leftJustified(9, '\0');
    return f + memory;
}

QByteArray textPart(const QByteArray &bytes)
{
    const int zero = int(bytes.indexOf('\0'));
    return zero < 0 ? bytes : bytes.left(zero);
}

std::optional<QByteArray> readCodeFile(const QString &path)
{
    QFile f(path);
    // Reading at most BufferBytes + 1 bytes lets parseFile see an oversized file as too big
    // without loading all of it.
    if (!mayReadFile(path) || !f.open(QIODevice::ReadOnly))
        return std::nullopt;
    return f.read(BufferBytes + 1);
}

QString openFailedText() { return Tr::tr("打开文件失败!"); }

CodeFile parseFile(const QByteArray &bytes)
{
    CodeFile f;
    f.bytes = bytes;
    // Checks run in the order size, header, version, length. Fields filled before a refusal stay
    // set in the returned CodeFile.
    if (bytes.size() > BufferBytes) {
        f.refusal = Tr::tr("文件过大，不是控制器的备份文件!");
        return f;
    }
    if (bytes.size() < HeaderBytes) {
        f.refusal = Tr::tr("文件不完整，不是控制器的备份文件!");
        return f;
    }
    f.version = textPart(bytes.left(4));
    f.model = textPart(bytes.mid(4, 9));
    // A header-only file gives an empty slice, so W is 0.
    f.w = lengthWord(bytes.mid(HeaderBytes, 2));
    const int b = blockSize(f.version);
    if (b == 0) {
        f.refusal = Tr::tr("文件的版本未知，不能写入控制器!");
        return f;
    }
    // Whole groups of whole blocks, or the groups would land shifted in the controller.
    const qsizetype data = bytes.size() - HeaderBytes;
    // For 128-byte blocks the data must be a multiple of 61 × 128 = 7808: 31232 bytes pass as 4
    // blocks a group, 31233 are refused. Zero data bytes pass here.
    if (data % (qsizetype(Groups) * b) != 0)
        f.refusal = Tr::tr("文件长度与其版本不符，文件可能已损坏!");
    return f;
}

WritePlan writePlan(const CodeFile &file, const Identity &controller)
{
    // The models are compared after textPart on both sides, so zero padding does not matter.
    if (!file.refusal.isEmpty() || file.model != textPart(controller.model))
        return {};
    const QByteArray version = textPart(controller.version);
    const qsizetype data = file.bytes.size() - HeaderBytes;
    // Both counts come from the data length: 31232 bytes give k128 = 4 and k256 = 2.
    const int k128 = int(data / 128 / Groups);
    const int k256 = int(data / 256 / Groups);
    // A file with less than one block a group in the chosen size would write nothing and
    // still report the download done.
    const auto plan = [](int size, int blocks, int popup) {
        return blocks > 0 ? WritePlan{size, blocks, popup} : WritePlan{};
    };
    // A file of the controller's own version goes back in the blocks it was read in, so that
    // every backup restores whatever its word W; the popup is the read's.
    if (file.version == version) {
        const int size = blockSize(version);
        return plan(size, size == 128 ? k128 : k256, readPopup(size));
    }
    // With the other version: below 250 a V2.2 controller gets 128-byte blocks and popup 207,
    // while V2.1 gets 256-byte blocks and popup 210. Above 250 the plan is always 128-byte blocks
    // with popup 209, and W exactly 250 gets no plan.
    if (file.w < 250) {
        if (version == "V2.2")
            return plan(128, k128, 207);
        if (version == "V2.1")
            return plan(256, k256, 210);
        return {};
    }
    if (file.w > 250)
        return plan(128, k128, 209);
    return {};
}

QString planRefusal(const CodeFile &file, const Identity &controller)
{
    // Follows writePlan's order: model first, then an unknown controller version, else a general
    // mismatch. A file refusal is not repeated because restore reports it earlier.
    if (file.model != textPart(controller.model))
        return Tr::tr("文件的型号与控制器不符，未写入!");
    if (blockSize(textPart(controller.version)) == 0)
        return unknownVersionText();
    return Tr::tr("文件与此控制器不符，未写入!");
}

QString writtenText(int written, int total)
{
    return QString::asprintf(Tr::tr("已写入%d/%d块").toUtf8().constData(), written, total);
}

QString writeFailure(int written, int total) { return transferFailure() + QLatin1Char('\n') + writtenText(written, total); }

QString saveTargetRefusal(const QString &path)
{
    // Where the file could not be made now, it could not be after the transfer either.
    if (path.isEmpty() || !mayWriteFile(path))
        return saveFailedText();
    // QSaveFile writes to a temporary file and replaces the target only on commit; cancelWriting
    // discards that file, so an existing file stays as it was.
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return saveFailedText();
    f.cancelWriting();
    return {};
}

QString saveFailedText() { return Tr::tr("保存文件失败!"); }

QByteArray planBlock(const CodeFile &file, const WritePlan &plan, int group, int block)
{
    // With 4 blocks of 128 bytes, group 2 block 1 starts at 13 + (4 × 2 + 1) × 128 = 1165. A short
    // tail is zero-padded to a full block, in the same group-major layout backup saves.
    return file.bytes.mid(HeaderBytes + qsizetype(plan.blocks * group + block) * plan.blockSize, plan.blockSize)
        .leftJustified(plan.blockSize, '\0');
}

namespace {
// A transfer stopped between blocks: how many went and of how many (-1: not known yet).
OpResult stoppedTransfer(const QString &key, int done, int total)
{
    OpResult r = OpResult::failed(stoppedMessage());
    // The values replace any the failed result had, giving the count key and blocks_total.
    r.values = {{key, QString::number(done)}, {QStringLiteral("blocks_total"), QString::number(total)}};
    return r;
}
}  // namespace

OpResult backup(ComPort &port, long long address, const std::function<QString(const QByteArray &)> &save,
                const Progress &progress, int pauseMs, const JobControl &job)
{
    // A given pauseMs replaces every pause, the identity pause included; otherwise that pause is
    // WaitMs.
    const std::optional<Identity> id = readIdentity(port, address, pauseMs >= 0 ? pauseMs : WaitMs);
    if (!id)
        return OpResult::failed(transferFailure());
    const int b = blockSize(id->version);
    if (b == 0)
        return OpResult::refused(unknownVersionText());
    // Pause before each block read: the override, or 300 or 500 ms by version.
    const int pause = pauseMs >= 0 ? pauseMs : readPauseMs(id->version);
    const int steps = popupSteps(readPopup(b));
    int step = 1;
    if (progress)
        progress(step, steps);
    // A final pause before the first block, either the override or TransferStartPauseMs.
    QThread::msleep(ulong(pauseMs >= 0 ? pauseMs : TransferStartPauseMs));
    QByteArray memory;
    // k starts at 16 only so the inner loop reaches the first block. That block's length word then
    // replaces k, and the buffer is sized for k blocks per group.
    int k = 16;
    for (int g = 0; g < Groups; ++g) {
        for (int blk = 0; blk < k; ++blk) {
            if (!job.pause(pause))
                return stoppedTransfer(QStringLiteral("blocks_read"), g * k + blk, g == 0 && blk == 0 ? -1 : k * Groups);
            const std::optional<QByteArray> data = readBlock(port, address, g, blk, b);
            if (!data)
                return OpResult::failed(transferFailure());
            if (g == 0 && blk == 0) {
                const std::optional<int> blocks = backupBlocks(*data, b);
                if (!blocks)
                    return OpResult::failed(transferFailure());
                k = *blocks;
                // For k = 4 and 128-byte blocks this is 4 × 61 × 128 = 31232 zero bytes.
                memory = QByteArray(qsizetype(k) * Groups * b, '\0');
            }
            if (blk < k)
                memory.replace(qsizetype(k * g + blk) * b, b, *data);
            if (progress)
                progress(++step, steps);
        }
    }
    // The file is saved only after every block is in; a non-empty text from save turns the backup
    // into a failure.
    const QString why = save(fileBytes(id->version, id->model, memory));
    if (!why.isEmpty())
        return OpResult::failed(why);
    return OpResult::good({}, {{QStringLiteral("version"), QString::fromLatin1(textPart(id->version))},
                               {QStringLiteral("model"), QString::fromLatin1(textPart(id->model))},
                               {QStringLiteral("blocks"), QString::number(k)}});
}

OpResult restore(ComPort &port, long long address, const QByteArray &bytes, const Progress &progress, int pauseMs,
                 const JobControl &job)
{
    const CodeFile file = parseFile(bytes);
    // A refused file ends the restore before any traffic.
    if (!file.refusal.isEmpty())
        return OpResult::refused(file.refusal);
    const std::optional<Identity> id = readIdentity(port, address, pauseMs >= 0 ? pauseMs : WaitMs);
    if (!id)
        return OpResult::failed(transferFailure());
    // The start pause and the identity read come before the plan, so a refused plan still costs
    // these exchanges.
    QThread::msleep(ulong(pauseMs >= 0 ? pauseMs : TransferStartPauseMs));
    const WritePlan plan = writePlan(file, *id);
    if (!plan.go())
        return OpResult::refused(planRefusal(file, *id));
    const int steps = popupSteps(plan.popup);
    int step = 1;
    if (progress)
        progress(step, steps);
    for (int g = 0; g < Groups; ++g) {
        for (int blk = 0; blk < plan.blocks; ++blk) {
            if (job.stopped())
                return stoppedTransfer(QStringLiteral("blocks_written"), g * plan.blocks + blk, plan.blocks * Groups);
            if (!writeBlock(port, address, g, blk, planBlock(file, plan, g, blk)))
                return OpResult::failed(writeFailure(plan.blocks * g + blk, plan.blocks * Groups));
            if (progress)
                progress(++step, steps);
        }
    }
    return OpResult::good(Tr::tr("下载完成!"));
}

// ---- the command line ----

namespace {
// The index is the mode number codeNumber adds: cool 0, heat 1, dry 2, auto 3.
const QStringList kModeWords{"cool", "heat", "dry", "auto"};

QString saveFile(const QString &path, const QByteArray &content)
{
    return saveFileBytes(path, content) ? QString() : saveFailedText();
}

void printProgress(int step, int steps)
{
    // Blocks done of the popup's count, and the popup's percentage (its counter starts at 1).
    fprintf(stderr, "%s\n",
            QString::asprintf("%d/%d %d%%", step - 1, steps, std::min(100, step * 100 / steps)).toUtf8().constData());
}

ModelEntry makeModel()
{
    ModelEntry m = modelEntry(QStringLiteral("vr40"), QStringLiteral("VR40"), rates(), 9600, 1, 500);

    VerbSpec readVerb = makeVerb(QStringLiteral("read"), QStringLiteral("Reads the room temperature."),
                                 [](ComPort &p, const VerbCall &c) { return read(p, c.address); }, {"temperature"});
    readVerb.watch = true;

    VerbSpec autostart =
        makeVerb(QStringLiteral("autostart"), QStringLiteral("Switches the power-on auto-start on or off."),
                 [](ComPort &p, const VerbCall &c) {
                     return setAutoStart(p, c.address, c.text(QStringLiteral("on|off")) == QLatin1String("on"));
                 },
                 {"state"});
    autostart.args = {choiceArg(QStringLiteral("on|off"), {"on", "off"})};

    VerbSpec code = makeVerb(
        QStringLiteral("code"), QStringLiteral("Sends or learns the off code, or the on code of MODE at TEMP (16..30)."),
        [](ComPort &p, const VerbCall &c) {
            const bool learn = c.text(QStringLiteral("send|learn")) == QLatin1String("learn");
            const QString mode = c.text(QStringLiteral("off|MODE"));
            const bool on = mode != QLatin1String("off");
            // TEMP 16 becomes index 0, so heat at 20 gives 4 × 16 + 8 + 1 = 73. For off,
            // codeNumber returns 0 whatever the index.
            const quint8 n = codeNumber(on, int(c.integer(QStringLiteral("TEMP"))) - 16, int(kModeWords.indexOf(mode)));
            return sendCode(p, c.address, learn, n);
        });
    ArgSpec temp = integerArg(QStringLiteral("TEMP"), 16, 30);
    temp.optional = true;
    code.args = {choiceArg(QStringLiteral("send|learn"), {"send", "learn"}),
                 choiceArg(QStringLiteral("off|MODE"), QStringList{"off"} + kModeWords), temp};
    // Off takes no TEMP and an on code requires one; this is refused before the port is opened.
    code.check = [](const VerbCall &c) { return codeTemperatureRefusal(c, 16, 30); };

    VerbSpec back = makeVerb(QStringLiteral("backup"),
                             QStringLiteral("Copies the controller's code memory to FILE; progress on standard error. "
                                            "--pause replaces the controller's pauses (300 or 500 ms a block)."),
                             [](ComPort &p, const VerbCall &c) {
                                 const QString path = c.text(QStringLiteral("FILE"));
                                 // A missing --pause gives -1, which means the controller's own
                                 // pauses.
                                 const int pause = c.has(QStringLiteral("--pause"))
                                                       ? int(c.integer(QStringLiteral("--pause")))
                                                       : -1;
                                 return backup(
                                     p, c.address, [path](const QByteArray &f) { return saveFile(path, f); },
                                     printProgress, pause, c.job);
                             },
                             {"version", "model", "blocks"});
    back.args = {fileArg()};
    // The --pause value is limited to 0..5000 ms.
    back.options = {OptionSpec{QStringLiteral("--pause"), integerArg(QStringLiteral("MS"), 0, 5000), false}};
    // Checked before the port is opened: a transfer of minutes is not thrown away at its end.
    back.check = [](const VerbCall &c) { return saveTargetRefusal(c.text(QStringLiteral("FILE"))); };

    VerbSpec rest = makeVerb(QStringLiteral("restore"),
                             QStringLiteral("Copies a backup FILE into the controller's code memory; progress on standard error. "
                                            "--pause replaces the controller's pauses."),
                             [](ComPort &p, const VerbCall &c) {
                                 const std::optional<QByteArray> bytes = readCodeFile(c.text(QStringLiteral("FILE")));
                                 if (!bytes)
                                     return OpResult::refused(openFailedText());
                                 const int pause = c.has(QStringLiteral("--pause"))
                                                       ? int(c.integer(QStringLiteral("--pause")))
                                                       : -1;
                                 return restore(p, c.address, *bytes, printProgress, pause, c.job);
                             });
    back.stoppable = true;
    rest.args = {fileArg()};
    rest.stoppable = true;
    // Restore shares backup's --pause option.
    rest.options = back.options;
    // Checked before the port is opened: a bad file sends nothing.
    rest.check = [](const VerbCall &c) {
        // The file is read and parsed here for the check, then read again when the verb runs.
        const std::optional<QByteArray> bytes = readCodeFile(c.text(QStringLiteral("FILE")));
        return bytes ? parseFile(*bytes).refusal : openFailedText();
    };

    m.verbs = {readVerb,
               makeVerb(QStringLiteral("info"), QStringLiteral("Reads the model and the firmware version."),
                        [](ComPort &p, const VerbCall &c) { return readInfo(p, c.address); }, {"model", "version"}),
               setAddressVerb(setAddress, newAddressRefusal),
               setBaudVerb(setBaud),
               autostart,
               code,
               back,
               rest,
               searchVerb(probe, Tr::tr("正在搜索波特率%d地址%d"), FrameFamily::Sum3E)};
    return m;
}
}  // namespace

const ModelEntry &model()
{
    // Built once, on the first call, as a function-local static.
    static const ModelEntry m = makeModel();
    return m;
}

}  // namespace vlm::vr40
