#pragma once
#include "sim/sumframesim.h"

#include <array>
#include <map>

namespace vlm::sim {

// The VR40 family: checksum frames of type 0x3E, and 7-byte remote-control frames that
// start with 0x7E, told apart by their first byte and addressed by their third.
class Vr40FamilyDevice : public SumFrameSimDevice
{
public:
    int frameLength(const uchar *data, int size) const override;
    bool isAddressedTo(const QByteArray &frame, int lineBaud) const override;
    std::optional<SimReply> answer(const QByteArray &frame, int lineBaud) override;
    // On 0x7E replies: the address byte (2) or the command byte (4) plus 1, the address
    // check made good again; such replies carry no length. Checksum frames as the base.
    bool replaceAddress(QByteArray &reply) const override;
    bool replaceFunction(QByteArray &reply) const override;
    bool spoilCount(QByteArray &reply) const override;

    // The room temperature swings through zero: +-2 degC over a minute, or held.
    double temperature() const;
    void holdTemperature(double celsius);

protected:
    using SumFrameSimDevice::SumFrameSimDevice;
    // The reply to a good 0x7E frame; nothing leaves the frame unanswered.
    virtual std::optional<QByteArray> respondCode(const QByteArray &frame) = 0;
    // The answers every member gives alike (rate, address, temperature word); nothing for others.
    std::optional<Answer> respondCommon(quint8 command, const QByteArray &data);
    QByteArray temperatureWord() const;  // with m_mutex held
    QByteArray version() const { return m_version; }
    // True where 0x7E replies go out byte-stuffed.
    virtual bool stuffsCodeReplies() const { return false; }
    // A 0x7E reply of at least `minimumSize` bytes (unstuffed) changed by `change`.
    bool rewriteCode(QByteArray &reply, int minimumSize, const std::function<void(QByteArray &)> &change) const;

    QByteArray m_version = "V2.2";
    std::optional<double> m_heldTemperature;
};

// VR40: one air conditioner, the code memory of 61 groups and its copy commands, the
// power-on auto-start. Replies to 0x7E frames are byte-stuffed and come in three layouts.
class Vr40Device : public Vr40FamilyDevice
{
public:
    Vr40Device(int address, int baud);

    static constexpr int kGroups = 61;

    void setVersion(const QByteArray &version);  // "V2.2" (blocks of 128) or "V2.1" (256)
    void setModelText(const QByteArray &model);  // up to 9 bytes
    // Fills the memory for the word E (bytes 0, 1 of group 0): ceil(E * 4 / B) blocks a group.
    void fillMemory(int e);
    QByteArray memory() const;  // the groups one after another
    int blockSize() const;
    bool autoStart() const;
    int lastCode() const;  // the code number of the last 0x7E frame, -1 before any
    bool lastLearn() const;
    // The device's own time for one block read or write.
    void setBlockMs(int ms);
    // The layout of its replies to 0x7E frames (unstuffed): 6 bytes 7E 00 address op code
    // check, 4 bytes 7E 00 address check, 9 bytes 7E 00 address op code 00 00 00 check;
    // 0 (at the start): each in turn.
    void setCodeLayout(int bytes);

    bool applyOption(const QString &word, QString *error) override;
    QStringList optionWords() const override;

protected:
    std::optional<Answer> respond(quint8 command, const QByteArray &data) override;
    std::optional<QByteArray> respondCode(const QByteArray &frame) override;
    bool stuffsCodeReplies() const override { return true; }

private:
    QByteArray m_model{"VR40-A\0\0\0", 9};
    std::array<QByteArray, kGroups> m_groups;
    bool m_autoStart = false;
    int m_lastCode = -1;
    bool m_lastLearn = false;
    int m_blockMs = 0;
    int m_codeLayout = 0;
    int m_codeTurn = 0;
};

// VR40NX: two air conditioners whose state follows the codes sent, their currents, pulse
// and level outputs, two relays.
class Vr40nxDevice : public Vr40FamilyDevice
{
public:
    Vr40nxDevice(int address, int baud);
    int state(int ac) const;
    void setState(int ac, int state);
    int lastPulse(int ac) const;  // -1 before any
    int level(int ac) const;
    void setRelays(int relay1, int relay2);

protected:
    std::optional<Answer> respond(quint8 command, const QByteArray &data) override;
    std::optional<QByteArray> respondCode(const QByteArray &frame) override;

private:
    std::array<int, 2> m_state{0x58, 0x00};
    std::array<int, 2> m_pulse{-1, -1};
    std::array<int, 2> m_level{0, 0};
    std::array<int, 2> m_relays{1, 0};
};

// VR40N: two air conditioners and their states, auto-start flags for each.
class Vr40nDevice : public Vr40FamilyDevice
{
public:
    Vr40nDevice(int address, int baud);
    int state(int ac) const;
    void setState(int ac, int state);
    std::array<int, 2> autoStart() const;

protected:
    std::optional<Answer> respond(quint8 command, const QByteArray &data) override;
    std::optional<QByteArray> respondCode(const QByteArray &frame) override;

private:
    std::array<int, 2> m_state{0x29, 0x00};
    std::array<int, 2> m_autoStart{0, 0};
};

}  // namespace vlm::sim
