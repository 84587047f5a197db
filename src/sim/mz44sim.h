#pragma once
#include "sim/simdevice.h"

namespace vlm::sim {

// MZ44 switch-input collector: 16 inputs, plain ASCII commands ended by CR with the
// address as two upper-case hex digits. With its init switch on it also takes "%00..."
// configuration commands at 9600 baud, whatever its own address and rate. The switch is
// off unless asked for: on a bus of several, every one in that state would be readdressed.
class Mz44Device : public SimDevice
{
public:
    Mz44Device(int address, int baud);

    // Fixes the input word until setMoving() is called.
    void setInputWord(quint16 word);
    void setMoving();
    quint16 inputWord() const;
    void setInitSwitch(bool on);
    bool initSwitch() const;

    // 1200..115200 for the rate codes 3..A; 0 for an unknown code.
    static int baudForCode(int code);
    static bool isSupportedBaud(int baud);

    int frameLength(const uchar *data, int size) const override;
    bool isAddressedTo(const QByteArray &frame, int lineBaud) const override;
    std::optional<SimReply> answer(const QByteArray &frame, int lineBaud) override;
    // No check in these replies: the closing CR is what a reader tests.
    void breakCheck(QByteArray &reply) const override;
    // "!AA\r" and "?AA\r" with the address plus 1; the input reply names no address.
    bool replaceAddress(QByteArray &reply) const override;
    // The digits a reader decodes become 'z': "!zzzz00\r", "!zz\r".
    bool spoilHex(QByteArray &reply) const override;
    // "config": the init switch on; "inputs=HEX": the input word fixed.
    bool applyOption(const QString &word, QString *error) override;
    QStringList optionWords() const override;

private:
    quint16 inputWordLocked() const;
    bool isConfigCommand(const QByteArray &frame, int lineBaud, bool initOn) const;

    bool m_fixed = false;
    quint16 m_word = 0;
    bool m_init = false;
    const int m_phase;
};

}  // namespace vlm::sim
