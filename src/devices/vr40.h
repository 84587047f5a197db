#pragma once
#include "devices/opresult.h"

#include <QByteArray>
#include <functional>
#include <optional>

namespace vlm {
class ComPort;
struct ModelEntry;
}  // namespace vlm

// VR40 air-conditioner controller: learns and sends one air conditioner's remote-control
// codes, measures the room temperature, switches the air conditioner on again after a
// power failure, and keeps its codes in a memory of 61 groups that can be copied to a
// file and back.
namespace vlm::vr40 {

enum Command : quint8 {
    ReadTemperature = 0x00,
    SetBaud = 0x01,
    SetAddress = 0x02,
    ReadVersion = 0x04,
    SetAutoStart = 0x05,
    ReadModel = 0x06,
    ReadBlock = 0x07,
    WriteBlock = 0x08,
};

constexpr int Groups = 61;
constexpr int HeaderBytes = 13;  // version 4, model 9
constexpr int BufferBytes = 160000;
constexpr int VersionReply = 13;
constexpr int ModelReply = 18;
constexpr int BlockWaitMs = 5000;
constexpr int ProbeWaitMs = 300;
constexpr int CodeReplyMax = 20;

// ---- remote-control codes ----

// The send or learn of one code; the reply is read as it comes (stuffed, up to 20 bytes).
OpResult sendCode(ComPort &port, long long address, bool learn, quint8 code);
// The verdict on the bytes of a code reply as received: good when its last byte, unstuffed,
// is the check of bytes 1 and 2, whatever length and other bytes it has (at least four).
OpResult judgeCodeReply(const QByteArray &received, bool learn);
constexpr int CodeReplyMin = 4;  // unstuffed: 7E, two bytes, the check
// What the traffic monitor says of a good reply other than 7E 00 address op code check
// (unstuffed); empty for that one.
QString codeReplyRemark(const QByteArray &received, bool learn, long long address, quint8 code);

// ---- one-shot operations ----
bool probe(ComPort &port, int address);
OpResult read(ComPort &port, long long address);  // temperature
OpResult setAddress(ComPort &port, long long address, long long newAddress);
OpResult setBaud(ComPort &port, long long address, int baud);
OpResult setAutoStart(ComPort &port, long long address, bool on);  // value "state": "开" or "关"
// The two reads of the model and version, each a value ("version", "model") or its failure
// text ("读取版本号出错!", "读取型号出错!").
OpResult readVersionText(ComPort &port, long long address);
OpResult readModelText(ComPort &port, long long address);
// The controller's rest before the version read, and between the two reads.
constexpr int InfoPauseMs = 500;
constexpr int InfoGapMs = 1000;
// Version, then model, with the controller's pauses (`pauseMs` for the first, twice that
// between): values version and model for each one read; one message line per failure.
OpResult readInfo(ComPort &port, long long address, int pauseMs = InfoPauseMs);
// "型号:%s 版本:%s", blanks trimmed.
QString infoText(const QString &model, const QString &version);

// ---- code memory ----

// The controller's identity before a transfer, both replies judged by length and check.
struct Identity
{
    QByteArray model;    // 9 bytes as received
    QByteArray version;  // 4 bytes as received
};
std::optional<Identity> readIdentity(ComPort &port, long long address, int pauseMs = 500);

// Block size of a controller's version: 128 for "V2.2", 256 for "V2.1", 0 for another.
int blockSize(const QByteArray &version);
// Request pause before each block read: 300 ms for "V2.2", 500 ms for "V2.1".
int readPauseMs(const QByteArray &version);
// Progress popup of a read: 207 for 128-byte blocks, 208 for 256.
int readPopup(int blockSize);
// The last step of a popup's bar (244, 549, 1098, 122).
int popupSteps(int popup);
// Blocks per group from the first block's word E: the smallest whole number not below E * 4 / B.
int blocksPerGroup(int e, int blockSize);
// The most blocks per group the transfer buffer holds.
constexpr int maxBlocksPerGroup(int blockSize) { return blockSize > 0 ? BufferBytes / (Groups * blockSize) : 0; }
// The blocks per group of a backup from its first block's word E; nothing when E asks for
// none (a file without codes would restore nothing) or for more than the buffer holds.
std::optional<int> backupBlocks(const QByteArray &firstBlock, int blockSize);

// One block; the B data bytes of a good reply, nothing otherwise.
std::optional<QByteArray> readBlock(ComPort &port, long long address, int group, int block, int blockSize);
bool writeBlock(ComPort &port, long long address, int group, int block, const QByteArray &data);
// The first data word of a block, low byte first.
int lengthWord(const QByteArray &blockData);

// The file: version (4), model (9), then the groups' blocks.
QByteArray fileBytes(const QByteArray &version, const QByteArray &model, const QByteArray &memory);
// A text of a file or a reply up to its first zero byte.
QByteArray textPart(const QByteArray &bytes);

// A file as read for writing: refused (message) when it cannot be a backup.
struct CodeFile
{
    QByteArray bytes;
    QByteArray version;  // up to the first zero byte
    QByteArray model;
    int w = 0;  // the length word at offsets 13, 14 (0 in a file without data)
    QString refusal;
};
CodeFile parseFile(const QByteArray &bytes);
// A file chosen for a restore, read as parseFile takes it (no more than a backup can hold
// and one byte: a huge file is refused without reading it all); nothing when it cannot be
// opened or is no regular file (a FIFO would block the read for ever).
std::optional<QByteArray> readCodeFile(const QString &path);
QString openFailedText();  // "打开文件失败!"

// What a write does: the block size, blocks per group and popup, or nothing. A file of
// the controller's version goes back in that version's blocks; one of the other version
// by its word W (below 250 in the controller's blocks, above 250 in blocks of 128).
struct WritePlan
{
    int blockSize = 0;
    int blocks = 0;  // per group
    int popup = 0;
    bool go() const { return blockSize > 0; }
};
WritePlan writePlan(const CodeFile &file, const Identity &controller);
// Why a write plan does not go: "文件的型号与控制器不符，未写入!", "控制器的版本未知!" or
// "文件与此控制器不符，未写入!".
QString planRefusal(const CodeFile &file, const Identity &controller);
// A write stopped after `written` of `total` blocks: "读取出错!" and "已写入%d/%d块" on a
// line of its own, for the controller's memory is now part old, part new.
QString writeFailure(int written, int total);
QString writtenText(int written, int total);  // "已写入%d/%d块"
// "保存文件失败!" where a file cannot be made at `path` (a folder that cannot be written,
// a file that cannot be replaced), empty where it can; nothing is left there.
QString saveTargetRefusal(const QString &path);
QString saveFailedText();
QString openFailedText();  // "打开文件失败!"
// The data of block `block` of group `group` in the plan's layout.
QByteArray planBlock(const CodeFile &file, const WritePlan &plan, int group, int block);

// Whole transfers for the command line. `progress` gets the step and the popup's last
// step. The backup goes to `save`, which returns an empty text or its failure. `pauseMs`
// replaces every pause of the transfer (-1: the controller's own pace). Stopped through
// `job` between blocks, a transfer fails with the values blocks_read or blocks_written
// and blocks_total (-1 before the first block); a stopped backup saves nothing.
using Progress = std::function<void(int step, int steps)>;
constexpr int TransferStartPauseMs = 300;
OpResult backup(ComPort &port, long long address, const std::function<QString(const QByteArray &file)> &save,
                const Progress &progress, int pauseMs = -1, const JobControl &job = {});
OpResult restore(ComPort &port, long long address, const QByteArray &fileBytes, const Progress &progress,
                 int pauseMs = -1, const JobControl &job = {});

// The command line's "vr40".
const ModelEntry &model();

}  // namespace vlm::vr40
