#pragma once
// The entries of the three operations on sounds and the eight on people and their paired phones,
// with the upload bodies and the pairing answer that only they name.

#include <optional>
#include <string_view>

#include "openapi/entry.hpp"

namespace quolix::openapi {

// The entry of list_sounds, upload_sound or delete_sound; nothing for another id.
std::optional<Entry> sound_entry(std::string_view id);

// The entry of list_people … unpair_phone; nothing for another id.
std::optional<Entry> people_entry(std::string_view id);

}  // namespace quolix::openapi
