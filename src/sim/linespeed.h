#pragma once

namespace vlm::sim {
// Baud rate set on a terminal (on a pseudo-terminal master: the rate the program set on
// the slave), including rates outside the classic table; 0 when it cannot be read.
int lineSpeed(int fd);
}
