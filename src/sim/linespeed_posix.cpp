// Kept apart: the kernel's termios2 header cannot live beside <termios.h>.
#include "sim/linespeed.h"

#include <asm/termbits.h>
#include <sys/ioctl.h>

namespace vlm::sim {

int lineSpeed(int fd)
{
    struct termios2 tio {};
    if (ioctl(fd, TCGETS2, &tio) != 0)
        return 0;
    return int(tio.c_ospeed);
}

}  // namespace vlm::sim
