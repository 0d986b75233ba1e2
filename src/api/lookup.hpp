#pragma once
// Finding a configured thing in one list of the snapshot by the key a path gave, and the one
// translation of a path key: the catch-all inbound number.

#include <string>
#include <string_view>
#include <vector>

namespace quolix::api {

// The first record whose key field holds exactly the bytes of `key` (no trimming, no case
// folding), or none.
template <class Record>
const Record* find_record(const std::vector<Record>& records, std::string Record::*field, std::string_view key) {
    for (const Record& record : records) {
        if (record.*field == key) return &record;
    }
    return nullptr;
}

// The catch-all inbound number has the empty did; a path writes it "any".
inline constexpr std::string_view catch_all_path = "any";

// The did as a path writes it: "any" for the catch-all, every other did as it is.
inline std::string did_for_path(std::string_view did) { return std::string(did.empty() ? catch_all_path : did); }

// The did a path names: exactly "any" is the catch-all, every other text means itself.
inline std::string did_from_path(std::string_view path) {
    return path == catch_all_path ? std::string() : std::string(path);
}

}  // namespace quolix::api
