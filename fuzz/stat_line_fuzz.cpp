// The /proc/<pid>/stat line reader on any bytes: it stays inside them, and
// the command name it returns lies within the line.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "pm/pmtest.h"
#include "sys/process_source.h"

// The reader counts its reads for tests; nothing counts them here.
void pmtest::CountWork(pmtest::Work) {}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Exactly `size` bytes at a real address (the reader's buffer is never
    // null, not even for an empty read), so that a read past them is caught.
    const std::unique_ptr<char[]> line(new char[size]);
    std::copy_n(data, size, line.get());
    pm::sys::ProcessStat stat;
    if (!pm::sys::ParseStatLine(line.get(), size, &stat)) return 0;
    const char* begin = line.get();
    if (stat.comm.data() < begin || stat.comm.data() + stat.comm.size() > begin + size) std::abort();
    return 0;
}
