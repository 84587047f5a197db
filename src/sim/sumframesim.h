#pragma once
#include "sim/simdevice.h"

namespace vlm::sim {

// A device that speaks the checksum frame: 0x14, its type byte, then in the long
// form 0x00, address, command, a 16-bit length and the data, in the short form address,
// command, a one-byte count and the data; a 16-bit inverted sum over all but the start byte
// closes both. It takes the frames of its type with a good check, addressed to it, at its
// own rate, and answers in the same form.
class SumFrameSimDevice : public SimDevice
{
public:
    enum class Form { Long, Short };

    quint8 frameType() const { return m_type; }
    Form form() const { return m_form; }

    int frameLength(const uchar *data, int size) const override;
    bool isAddressedTo(const QByteArray &frame, int lineBaud) const override;
    std::optional<SimReply> answer(const QByteArray &frame, int lineBaud) override;
    // The address byte plus 1, the command byte plus 1, the length (count) plus 1: each
    // with its check made good again.
    bool replaceAddress(QByteArray &reply) const override;
    bool replaceFunction(QByteArray &reply) const override;
    bool spoilCount(QByteArray &reply) const override;

    // Longest data a request may carry; longer length fields are not frames of ours.
    static constexpr int kMaxRequestData = 512;

protected:
    SumFrameSimDevice(QString model, int address, int baud, quint8 type, Form form = Form::Long);

    // What the device answers to a command: the reply's data, and the time it works
    // before answering.
    struct Answer
    {
        Answer(QByteArray d, int work = 0) : data(std::move(d)), workMs(work) {}
        QByteArray data;
        int workMs = 0;
        std::function<void()> afterSent;  // a change that holds once the reply is out
    };
    // Nothing for a command the device leaves unanswered. Called without m_mutex held.
    virtual std::optional<Answer> respond(quint8 command, const QByteArray &data) = 0;

    // A frame of this device's type and form, check appended.
    QByteArray makeFrame(int address, quint8 command, const QByteArray &data) const;

private:
    int addressAt() const { return m_form == Form::Long ? 3 : 2; }
    int commandAt() const { return addressAt() + 1; }
    int headerSize() const { return m_form == Form::Long ? 7 : 5; }
    bool rewrite(QByteArray &reply, int at) const;

    const quint8 m_type;
    const Form m_form;
};

}  // namespace vlm::sim
