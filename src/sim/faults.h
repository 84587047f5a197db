#pragma once
#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <random>

namespace vlm::sim {

class SimDevice;

enum class FaultKind {
    Silence,
    WrongCheck,
    ShortReply,
    ExtraBytes,
    Delay,
    OtherAddress,   // the reply names another address, its check still good
    OtherFunction,  // Modbus: another function code, check good
    BadCount,       // Modbus 03/04: a wrong byte count, check good
    NonHex,         // ASCII: the hex digits of the reply are not hex
    Split,          // each byte alone, further apart than a reader waits between bytes
    Trickle,        // each byte alone, a little apart: slow, but whole within any time-out
    Late,           // the reply delayMs after the request, past the reader's time-out
    Endless,        // the reply again and again, for as long as the fault stays
};

// The gap between the bytes of a split reply: longer than any reader's wait between bytes
// (the ports read with 100 ms between bytes).
constexpr int kSplitGapMs = 150;
// The gap between the bytes of a trickled reply: above Modbus's 1.5 characters at 9600
// baud, far below a reader's wait between bytes.
constexpr int kTrickleGapUs = 2000;

// A fault hits a random share (0..1) of the frames a device takes as its own.
struct Fault
{
    FaultKind kind;
    double share = 1.0;
    int delayMs = 800;
};

// The word for a kind in fault specs and in the reply log ("silence", "otheraddress", ...).
QString faultName(FaultKind kind);
// The kind for a word; nothing for an unknown word.
std::optional<FaultKind> faultKindFromName(const QString &name);
// Every kind's word, in the order of the enum.
QStringList faultNames();

// The faults that hit one frame, each kind once (a delay the longest of its kind). Off:
// each fault drawn on its own; oneAFrame: at most one, the shares lying side by side on 0..1.
QList<Fault> drawFaults(const QList<Fault> &faults, bool oneAFrame, std::mt19937 &rng);
// True when one of them keeps the device from hearing the frame at all.
bool keepsSilent(const QList<Fault> &fired);

// A device's reply as the faults that hit its frame leave it.
struct ReplyShape
{
    QByteArray bytes;
    QStringList faults;  // the names of those that changed something, in the order applied
    int delayMs = 0;     // held back this long on top of the line's turnaround
    double gapUs = 0;    // between single bytes (split, trickle); 0: at line speed
    bool endless = false;  // repeated for as long as the device keeps the fault
};
// Applies what content faults do first, then the check, then the length, then when the
// bytes go out; a fault that finds nothing to change (no such field) has not fired.
ReplyShape shapeReply(const SimDevice &device, const QList<Fault> &fired, const QByteArray &reply);

// Changes a full reply as the fault says, through the device's hooks; false (reply
// untouched) for the kinds that change when bytes go out rather than which (silence,
// delay, late, split, trickle, endless), and where the protocol lacks the field.
bool applyReplyFault(const SimDevice &device, FaultKind kind, QByteArray &reply);

}  // namespace vlm::sim
