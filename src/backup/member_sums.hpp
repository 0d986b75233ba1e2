#pragma once
// The checksums an archive carries of its own members: the member "checksums.txt", written last,
// one line per regular file member in the form sha256sum writes and checks ("{hex}  {name}", a
// name holding a backslash or a line feed escaped and its line begun with a backslash), so that a
// damaged member is named when the archive is read back, and a person can check an unpacked
// archive with `sha256sum -c checksums.txt`. Archives written before it have no such member.

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace quolix {

inline constexpr std::string_view sums_member = "checksums.txt";

// SHA-256 over pieces fed one after the other.
class Sha256 {
public:
    Sha256();
    ~Sha256();
    Sha256(const Sha256&) = delete;
    Sha256& operator=(const Sha256&) = delete;
    void feed(const void* data, std::size_t size);
    // The digest in lower-case hex; the state starts afresh.
    std::string finish();

private:
    struct State;
    std::unique_ptr<State> state_;
};

// One line of checksums.txt, with its line feed.
std::string sums_line(std::string_view hex, std::string_view name);

// The names and digests of checksums.txt; none when a line is not in that form.
std::optional<std::map<std::string, std::string>> parse_sums(std::string_view text);

}  // namespace quolix
