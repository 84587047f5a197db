/*
 * Simulates a PX12 battery monitor on short checksum frames of type 0x2F. respond() first drops
 * any command whose data length differs from dataLength(). Under m_mutex, it then answers reads
 * from the stored values or the drifting battery words, stores settings and acknowledges them with
 * 0xFF, or answers 0x00 while refusing. Address and rate changes run in afterSent callbacks, so
 * the acknowledgement still goes out under the old address and rate.
 */
#include "sim/px12sim.h"

#include <cmath>

namespace vlm::sim {

namespace {
constexpr quint8 kType = 0x2F;

QByteArray status(bool done) { return QByteArray(1, char(done ? 0xFF : 0x00)); }

// Big-endian 16 bits, e.g. 13100 (0x332C) gives the bytes 0x33, 0x2C.
QByteArray word(int v) { return QByteArray().append(char((v >> 8) & 0xFF)).append(char(v & 0xFF)); }

// The data each command carries; anything else is not a PX12 request.
int dataLength(quint8 command)
{
    switch (command) {
    case 0x00:
    case 0x02:
    case 0x07:
    case 0x08: return 0;
    case 0x04: return 1;
    case 0x03:
    case 0x05: return 2;
    case 0x06: return 4;
    }
    // -1 never equals a data size, so unknown commands get no answer.
    return -1;
}
}  // namespace

Px12Device::Px12Device(int address, int baud)
    : SumFrameSimDevice(QStringLiteral("px12"), address, baud, kType, Form::Short)
{
    // Units of one string differ a little.
    m_capacity = 70 + address % 25;
}

void Px12Device::setFixed(quint16 millivolts, quint16 temperatureWord)
{
    std::lock_guard lock(m_mutex);
    m_fixed = true;
    m_millivolts = millivolts;
    m_temperatureWord = temperatureWord;
}

void Px12Device::setMoving()
{
    std::lock_guard lock(m_mutex);
    m_fixed = false;
}

void Px12Device::setCapacity(int percent)
{
    std::lock_guard lock(m_mutex);
    // Only the low byte is kept, since 0x08 answers with one byte: 300 becomes 44.
    m_capacity = percent & 0xFF;
}

int Px12Device::capacity() const { return guarded(m_capacity); }

int Px12Device::correction() const { return guarded(m_correction); }

int Px12Device::full() const { return guarded(m_full); }

int Px12Device::stop() const { return guarded(m_stop); }

void Px12Device::setRefusing(bool refusing) { setGuarded(m_refusing, refusing); }

void Px12Device::setCapacitySilent(bool silent) { setGuarded(m_capacitySilent, silent); }

QStringList Px12Device::optionWords() const
{
    return {QStringLiteral("refuse"), QStringLiteral("nocapacity"), QStringLiteral("capacity=N")};
}

bool Px12Device::applyOption(const QString &word, QString *error)
{
    if (word == QLatin1String("refuse")) {
        setRefusing(true);
        return true;
    }
    if (word == QLatin1String("nocapacity")) {
        setCapacitySilent(true);
        return true;
    }
    // The part before '=' picks the option. Plain "capacity" passes here but then fails the number
    // check below.
    if (word.section(QLatin1Char('='), 0, 0) != QLatin1String("capacity"))
        return refuseOption(word, error);
    bool ok = false;
    const int n = word.section(QLatin1Char('='), 1).toInt(&ok, 10);
    if (!ok || n < 0 || n > 255) {
        if (error)
            *error = QStringLiteral("capacity needs 0..255");
        return false;
    }
    setCapacity(n);
    return true;
}

QByteArray Px12Device::batteryWords(int self) const
{
    if (m_fixed)
        return word(m_millivolts) + word(m_temperatureWord);
    // A slow swing of a few tens of millivolts around 13.1 V, the temperature near 25 degC.
    const double t = secondsAlive();
    // For example, address 3 at t = 0 gives 13100 + 3*15 = 13145 mV. The sine adds at most 40 mV
    // either way over a period of about 44 s.
    const int mv = 13100 + self % 7 * 15 + int(std::lround(40 * std::sin(t / 7.0)));
    const double celsius = 25.0 + self % 5 * 0.4 + 1.5 * std::sin(t / 23.0);
    const int tenths = int(std::lround(celsius * 10));
    // Below zero the word is sign and magnitude: -2.5 degC gives -25 tenths and the word 0x8019.
    return word(mv) + word(tenths < 0 ? 0x8000 | -tenths : tenths);
}

std::optional<SumFrameSimDevice::Answer> Px12Device::respond(quint8 command, const QByteArray &data)
{
    if (dataLength(command) != data.size())
        return std::nullopt;
    const auto at = [&data](int i) { return int(uchar(data.at(i))); };
    // The first two data bytes as a big-endian word, or 0 for shorter data.
    const int firstWord = data.size() >= 2 ? at(0) << 8 | at(1) : 0;
    const int self = address();  // before the lock: address() takes it too
    std::lock_guard lock(m_mutex);
    // Only these four commands are refused; reads are still answered.
    const bool setting = command == 0x03 || command == 0x04 || command == 0x05 || command == 0x06;
    if (setting && m_refusing)
        return Answer{status(false)};
    switch (command) {
    case 0x00: return Answer{batteryWords(self)};
    case 0x02: return Answer{word(m_correction)};
    case 0x07: return Answer{word(m_full) + word(m_stop)};
    case 0x08:
        // No answer at all, as if the frame had not arrived.
        if (m_capacitySilent)
            return std::nullopt;
        return Answer{QByteArray(1, char(m_capacity))};
    case 0x03:
        m_correction = firstWord;
        return Answer{status(true)};
    case 0x06:
        m_full = firstWord;
        // The STOP voltage is the second big-endian word of the four data bytes.
        m_stop = at(2) << 8 | at(3);
        return Answer{status(true)};
    case 0x04: {
        Answer a{status(true)};
        const int to = at(0);
        // The new address takes effect only after the acknowledgement has been sent.
        a.afterSent = [this, to] { setAddress(to); };
        return a;
    }
    case 0x05: {
        // Any other rate gets status 0x00, and the line rate stays as it was.
        if (firstWord != 9600 && firstWord != 19200)
            return Answer{status(false)};
        Answer a{status(true)};
        a.afterSent = [this, rate = firstWord] { setBaud(rate); };
        return a;
    }
    }
    return std::nullopt;
}

}  // namespace vlm::sim
