#pragma once
// Recordings a move names before they are on this system. A FreePBX dump carries no audio and a
// 3CX configuration may come without its prompts, so a plan often names recordings nobody has
// handed in yet. The thing that plays one is carried over all the same, with what it plays
// without it: the built-in announcement where it needs one, nothing where it may go without.
// The report names each such recording once, with the places it will play once it is there.

#include <map>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/language.hpp"
#include "snapshot/move.hpp"

namespace quolix {

// The uploaded sounds a step's arguments name ("quolix/..." in an argument ending in
// "announcement"), each with where it plays, as the report says it, in `language`. The places of
// every step of `steps`, by reference, each place once and in plan order.
std::map<std::string, std::vector<std::string>> sound_places(const std::vector<Step>& steps, Language language);

// The arguments with every uploaded sound that `present` (references) lacks replaced by what
// plays without it: "vm-goodbye" where the action needs an announcement, else the empty text.
// The references replaced go into `replaced`.
nlohmann::json without_missing_sounds(const nlohmann::json& arguments, const std::set<std::string>& present,
                                      std::set<std::string>& replaced);

// The report's sentence for a recording that is not there: `why` it could not be had, and,
// when it has places, what plays there until it is and what to do once it is.
std::string with_places(std::string why, const std::vector<std::string>& places, Language language);

}  // namespace quolix
