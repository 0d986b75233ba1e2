// Reads any bytes as a 3CX backup: they are written to a file of the process's own, opened for
// the configuration and the member names, and every member is then read as a recording.

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>

#include "moving/3cx_backup.hpp"

namespace {

const std::string& backup_path() {
    static const std::string path = [] {
        std::string pattern = "/tmp/quolix-fuzz-3cx-XXXXXX";
        const int descriptor = ::mkstemp(pattern.data());
        if (descriptor < 0) std::abort();
        ::close(descriptor);
        return pattern;
    }();
    return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string& path = backup_path();
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    std::size_t seen = 0;
    auto backup = quolix::moving::open_3cx_backup(path);
    if (!backup) return 0;
    seen += backup->configuration.size();
    for (const std::string& name : backup->member_names) {
        auto recording = quolix::moving::read_backup_recording(path, name);
        seen += recording ? recording->size() : recording.error().text().size();
    }
    return seen == static_cast<std::size_t>(-1) ? 1 : 0;
}
