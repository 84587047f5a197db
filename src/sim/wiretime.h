#pragma once

namespace vlm::sim {

// Line time of one character at this rate: 10 bits (8N1), in microseconds; 0 for no rate.
double charUs(int baud);
// The Modbus RTU silence between frames: 3.5 characters, and a fixed 1750 us above
// 19200 baud; in microseconds, 0 for no rate.
double silenceUs(int baud);

}  // namespace vlm::sim
