#pragma once
#include "devices/opresult.h"

#include <QByteArray>
#include <optional>

namespace vlm {
class ComPort;
}

// KX310 temperature and humidity sensor, and its firmware V63.1 that adds the dew point.
// Modbus input registers read with function 04.
namespace vlm::kx310 {

struct Reading
{
    double temperature = 0;  // degC
    double humidity = 0;     // %RH
    std::optional<double> dewPoint;  // degC, V63.1 only
};

enum class Variant { Plain, V63 };

int registerCount(Variant v);
int replyLength(Variant v);
// Request for the address's low byte (address 300 goes out as 44).
QByteArray readRequest(Variant v, long long address);
// Decodes a full-length reply whose check has been verified.
Reading decode(Variant v, const QByteArray &reply);
Values format(const Reading &r);

// One read exchange.
OpResult read(ComPort &port, Variant v, long long address);

}  // namespace vlm::kx310

namespace vlm {
struct ModelEntry;
}

namespace vlm::kx310 {

// The command line's "kx310" and "kx310v63".
const ModelEntry &model(Variant v);

}  // namespace vlm::kx310
