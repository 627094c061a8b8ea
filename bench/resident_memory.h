// The benchmark process's resident memory, for the memory figures.
#pragma once

#include <unistd.h>

#include <cstdio>

namespace bench {

// Resident KiB now (/proc/self/statm), 0 when it cannot be read.
inline long RssKib() {
    long pages = 0, resident = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
        std::fclose(f);
    }
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

}  // namespace bench
