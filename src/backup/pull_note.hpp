#pragma once
// The note a standby machine leaves at the backup destination each time it pulls
// ("standby-pull.txt"): when it pulled and which archive it loaded. The live machine reads it
// when it sends its next backup.

#include <optional>
#include <string>
#include <string_view>

namespace quolix {

inline constexpr std::string_view pull_note_name = "standby-pull.txt";

// "pulled {stamp}\narchive {name}\n".
std::string pull_note_text(std::string_view pulled_at, std::string_view archive);

// The rest of the first line that begins with "pulled ", trimmed; none without such a line or
// when that rest is blank.
std::optional<std::string> note_pulled_at(std::string_view note);

}  // namespace quolix
