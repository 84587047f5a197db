#pragma once
#include "sim/faults.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace vlm::sim {

enum class Timing { Fast, Wire };

// What a device sends for one request, and the change of state that only takes effect
// once those bytes are on the line (a new address or baud rate).
struct SimReply
{
    QByteArray bytes;
    std::function<void()> afterSent;
    int workMs = 0;  // the device's own time before it answers (a registration that searches)
};

// One simulated device on the bus. Everything here may be called from any thread; the
// bus thread calls the protocol hooks, tests and programs call the setters.
class SimDevice
{
public:
    virtual ~SimDevice();
    SimDevice(const SimDevice &) = delete;
    SimDevice &operator=(const SimDevice &) = delete;

    QString model() const { return m_model; }
    int address() const;
    int baud() const;
    void setAddress(int address);
    void setBaud(int baud);

    void addFault(const Fault &fault);
    void clearFaults();
    QList<Fault> faults() const;

    // Length of the complete request of this device's protocol at the start of `data`;
    // 0 while the bytes may still grow into one, -1 when they cannot start one.
    virtual int frameLength(const uchar *data, int size) const = 0;
    // True when the device takes the frame as its own at this line speed.
    virtual bool isAddressedTo(const QByteArray &frame, int lineBaud) const = 0;
    // The answer to a frame the device took as its own; nothing for frames it ignores.
    virtual std::optional<SimReply> answer(const QByteArray &frame, int lineBaud) = 0;
    // Spoils the check of a full reply (the "wrong check" fault).
    virtual void breakCheck(QByteArray &reply) const;
    // The hostile-peer faults, each on a full reply of this device's protocol. They leave
    // the check good so that only the content is wrong, and return false (reply untouched)
    // where the protocol has no such field.
    virtual bool replaceAddress(QByteArray &reply) const;
    virtual bool replaceFunction(QByteArray &reply) const;
    virtual bool spoilCount(QByteArray &reply) const;
    virtual bool spoilHex(QByteArray &reply) const;

    // One option word after MODEL:ADDRESS:BAUD ("config", "inputs=3F00"); false, with the reason,
    // for a word the model does not take or a bad value.
    virtual bool applyOption(const QString &word, QString *error);
    // The option words the model takes, as shown to the user ("inputs=HEX").
    virtual QStringList optionWords() const;

    // Power off and on again: settings that wait for it take effect (a new baud rate).
    virtual void powerCycle() {}

protected:
    SimDevice(QString model, int address, int baud);
    // The refusal of an option word nobody here takes.
    bool refuseOption(const QString &word, QString *error) const;
    // Seconds since the device was created, for values that move by themselves.
    double secondsAlive() const;
    // One field of the device's state read or set under its lock.
    template <class T>
    T guarded(const T &field) const
    {
        std::lock_guard lock(m_mutex);
        return field;
    }
    template <class T, class V>
    void setGuarded(T &field, V value)
    {
        std::lock_guard lock(m_mutex);
        field = value;
    }

    mutable std::mutex m_mutex;  // guards the state of the device and of subclasses

private:
    const QString m_model;
    int m_address;
    int m_baud;
    QList<Fault> m_faults;
    const std::chrono::steady_clock::time_point m_born;
};

// A device that takes 8-byte Modbus requests with a good CRC, addressed by their first
// byte, at its own rate.
class ModbusSimDevice : public SimDevice
{
public:
    int frameLength(const uchar *data, int size) const override;
    bool isAddressedTo(const QByteArray &frame, int lineBaud) const override;
    // Byte 0, byte 1, or the count (byte 2) of a function 03/04 reply, plus 1; new CRC.
    bool replaceAddress(QByteArray &reply) const override;
    bool replaceFunction(QByteArray &reply) const override;
    bool spoilCount(QByteArray &reply) const override;

protected:
    using SimDevice::SimDevice;
};

// Creates a device of a known model ("kx310", "kx310v63", "mz21", "mz44", "nv27"); nullptr for an
// unknown model.
std::unique_ptr<SimDevice> createDevice(const QString &model, int address, int baud);
QStringList knownModels();
// The rates a model's simulated device can be set to.
bool modelSupportsBaud(const QString &model, int baud);

namespace proto {
// A Modbus request of a fixed length with a good CRC.
int modbusFrameLength(const uchar *data, int size, int length);
// "$...\r" style ASCII command: a start character, printable text, CR.
int asciiFrameLength(const uchar *data, int size);
// Modbus frame from its bytes before the CRC, with the CRC appended.
QByteArray modbusFrame(std::initializer_list<int> bytes);
// Bit 15 for negative, magnitude below it, in units of `unit`.
quint16 signMagnitude(double value, double unit);
// Two upper-case hex digits to 0..255, -1 for anything else.
int hexPair(const QByteArray &text, int at);
// One to four hex digits, either case, nothing else.
std::optional<quint16> hexWord(const QString &text);
}  // namespace proto

}  // namespace vlm::sim
