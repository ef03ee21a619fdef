// Helpers shared by the threads of UsbHid.
#pragma once

#include <cstdint>
#include <unistd.h>

namespace pwthreads {

// Wakes a thread that polls the eventfd; Drain takes the wake-up back.
inline void Wake(int fd)
{
    if (fd >= 0) {
        const uint64_t one = 1;
        [[maybe_unused]] ssize_t n = write(fd, &one, sizeof one);
    }
}

inline void Drain(int fd)
{
    uint64_t v;
    [[maybe_unused]] ssize_t n = read(fd, &v, sizeof v);
}

} // namespace pwthreads
