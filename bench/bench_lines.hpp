#pragma once
// How the benchmark programs print a figure: on a line of its own, with the load average of the
// machine beside it, since the machine is shared and its load falls on every figure.

#include <cstdio>
#include <fstream>
#include <string>
#include <string_view>

#include <fmt/format.h>

namespace quolix::bench {

// The load average of the last minute, as the system gives it; "?" when it cannot be read.
inline std::string load_average() {
    std::ifstream in("/proc/loadavg");
    std::string one;
    in >> one;
    return one.empty() ? "?" : one;
}

// One line of figures, indented and padded to `width`, with the load average beside it.
inline void say(std::string_view what, int width = 84) {
    fmt::print("  {:<{}} (load {})\n", what, width, load_average());
    std::fflush(stdout);
}

}  // namespace quolix::bench
