/*
 * Turns the bus's text into actions and its records into text. A device spec is checked field by
 * field, built with createDevice, given its option words through applyOption, and only then handed
 * to SimBus::addDevice. A fault spec becomes a Fault handed to SimBus::addFault. Frames, replies
 * and counts become log lines and a two-line summary. The functions keep no state of their own.
 * Each parser stops at the first bad field, writes the reason to the optional error string and
 * returns false.
 */
#include "sim/simbus.h"

// The bus's words: the device and fault specs of the command line and the demo, the frame
// log's lines and the counts' summary.
namespace vlm::sim {

// Adds up every name's count, including names outside faultNames() such as "collision".
qint64 SimCounts::faultsFired() const
{
    qint64 n = 0;
    for (qint64 c : faults)
        n += c;
    return n;
}

QStringList countsSummary(const SimCounts &counts)
{
    // The kinds of faultNames() come first, in their order. Any other name in the map follows in
    // QMap key order, which is sorted.
    QStringList kinds = faultNames();
    for (const QString &name : counts.faults.keys())
        if (!kinds.contains(name))
            kinds.append(name);
    QStringList fired;
    // Kinds with a zero count are left out. With none left the line reads "faults fired: none".
    // With framesReceived 10 and repliesSent 8, the first line reads "frames received 10, replies
    // sent 8".
    for (const QString &name : kinds)
        if (counts.faults.value(name) > 0)
            fired.append(QStringLiteral("%1 %2").arg(name).arg(counts.faults.value(name)));
    return {QStringLiteral("frames received %1, replies sent %2").arg(counts.framesReceived).arg(counts.repliesSent),
            QStringLiteral("faults fired: %1").arg(fired.isEmpty() ? QStringLiteral("none") : fired.join(QStringLiteral(", ")))};
}

// toHex gives lower-case pairs with no separator, so the bytes 0x01 0xAB become "01AB".
QByteArray hexBytes(const QByteArray &bytes) { return bytes.toHex().toUpper(); }

QByteArray frameLogLine(const ReceivedFrame &frame)
{
    // For example, 12 ms, 9600 baud and the bytes 01 03 give "12 9600 0103". An empty frame leaves
    // nothing after the second space.
    return QByteArray::number(frame.msSinceStart) + ' ' + QByteArray::number(frame.baud) + ' '
        + hexBytes(frame.bytes);
}

QByteArray replyLogLine(const SentReply &reply)
{
    // "-" stands in for an empty reply, so the hex field is never blank. Fault names follow it,
    // one space before each.
    QByteArray line = QByteArray::number(reply.msSinceStart) + ' ' + QByteArray::number(reply.baud) + " > "
        + (reply.bytes.isEmpty() ? QByteArray("-") : hexBytes(reply.bytes));
    for (const QString &f : reply.faults)
        line += ' ' + f.toLatin1();
    return line;
}

bool addDeviceSpec(SimBus &bus, const QString &text, QString *error)
{
    auto failWith = [error](const QString &text) {
        if (error)
            *error = text;
        return false;
    };
    // The whole text is split on ':' first, and each field is trimmed on its own, so " 12 " reads
    // as 12.
    const QStringList parts = text.split(QLatin1Char(':'));
    if (parts.size() < 3)
        return failWith(QStringLiteral("device \"%1\": expected MODEL:ADDRESS:BAUD[:OPTION]...").arg(text));
    // The model is lower-cased before the check, so "KX310" is accepted. The message still shows
    // the field as typed.
    const QString model = parts.at(0).trimmed().toLower();
    if (!knownModels().contains(model))
        return failWith(QStringLiteral("device \"%1\": unknown model \"%2\" (known: %3)")
                            .arg(text, parts.at(0), knownModels().join(QStringLiteral(", "))));
    bool okAddress = false;
    bool okBaud = false;
    // Base 10 only: "0x10" fails to parse.
    const int address = parts.at(1).trimmed().toInt(&okAddress, 10);
    const int baud = parts.at(2).trimmed().toInt(&okBaud, 10);
    if (!okAddress || address < 0 || address > 255)
        return failWith(QStringLiteral("device \"%1\": address must be 0 to 255").arg(text));
    // modelSupportsBaud defers to the mz21 and mz44 classes and checks every other model against
    // its fixed list.
    if (!okBaud || !modelSupportsBaud(model, baud))
        return failWith(QStringLiteral("device \"%1\": baud rate not supported by %2").arg(text, model));
    // Every name in knownModels() has a branch in createDevice, and the same lower-cased name is
    // used, so dev is not null here.
    std::unique_ptr<SimDevice> dev = createDevice(model, address, baud);
    // Options are applied in order before the device joins the bus. A refused option returns with
    // dev still owned here, so the device is destroyed and nothing is added.
    for (const QString &option : parts.mid(3)) {
        QString why;
        if (!dev->applyOption(option.trimmed(), &why))
            return failWith(QStringLiteral("device \"%1\": %2").arg(text, why));
    }
    // A null return is reported as a device of this model already at this address.
    if (!bus.addDevice(std::move(dev)))
        return failWith(QStringLiteral("device \"%1\": a %2 at address %3 is already on the bus")
                            .arg(text, model)
                            .arg(address));
    return true;
}

bool addFaultSpec(SimBus &bus, const QString &text, QString *error)
{
    auto failWith = [error](const QString &text) {
        if (error)
            *error = text;
        return false;
    };
    const QStringList parts = text.split(QLatin1Char(':'));
    // Three fields are required. The fourth (share) and fifth (delay) are optional, and a sixth is
    // an error.
    if (parts.size() < 3 || parts.size() > 5)
        return failWith(QStringLiteral("fault \"%1\": expected MODEL:ADDRESS:KIND[:SHARE[:DELAYMS]]").arg(text));
    bool ok = false;
    // The address is not range-checked here. An address with no device on it makes addFault below
    // fail.
    const int address = parts.at(1).trimmed().toInt(&ok, 10);
    if (!ok)
        return failWith(QStringLiteral("fault \"%1\": bad address").arg(text));
    const std::optional<FaultKind> kind = faultKindFromName(parts.at(2).trimmed().toLower());
    if (!kind)
        return failWith(QStringLiteral("fault \"%1\": kind must be one of %2")
                            .arg(text, faultNames().join(QStringLiteral(", "))));
    // Share and delay keep whatever Fault{kind} sets unless their fields are given.
    Fault fault{*kind};
    if (parts.size() >= 4) {
        fault.share = parts.at(3).trimmed().toDouble(&ok);
        // Written so that a share that is not a number fails too.
        if (!ok || !(fault.share >= 0.0 && fault.share <= 1.0))
            return failWith(QStringLiteral("fault \"%1\": share must be 0 to 1").arg(text));
    }
    if (parts.size() == 5) {
        fault.delayMs = parts.at(4).trimmed().toInt(&ok, 10);
        // The delay is whole milliseconds, zero or more.
        if (!ok || fault.delayMs < 0)
            return failWith(QStringLiteral("fault \"%1\": bad delay").arg(text));
    }
    // The model field goes through untrimmed and as typed; matching it is left to
    // SimBus::addFault.
    if (!bus.addFault(parts.at(0), address, fault))
        return failWith(QStringLiteral("fault \"%1\": no such device on the bus").arg(text));
    return true;
}

}  // namespace vlm::sim
