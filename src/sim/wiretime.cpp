#include "sim/wiretime.h"

namespace vlm::sim {

double charUs(int baud) { return baud > 0 ? 10.0 * 1e6 / baud : 0.0; }

double silenceUs(int baud)
{
    if (baud <= 0)
        return 0.0;
    // Fast lines would make the gap too short for a UART timer to see: RTU fixes it.
    return baud > 19200 ? 1750.0 : 3.5 * charUs(baud);
}

}  // namespace vlm::sim
