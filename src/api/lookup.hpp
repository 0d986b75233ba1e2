#pragma once
// Finding a configured thing in one list of the snapshot by the key a path gave.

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

}  // namespace quolix::api
