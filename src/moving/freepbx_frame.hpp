#pragma once
// What the FreePBX reader works out before its sections run: the recordings by id, the numbers
// the menus get here, and where the contexts of the hand-written extensions_custom.conf go.

#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "moving/freepbx_context.hpp"

namespace quolix::moving {

using NumberSet = std::set<std::string, std::less<>>;
using MenuNumbers = decltype(DumpContext::menu_numbers);

// The first number a menu gets here; menus count up from it.
constexpr unsigned long long first_menu_number = 9001;

// Numbers the menus from 9001 up, in the order of their ids read as unsigned 32-bit numbers
// (an id that is none comes after all that are; equal ones keep their order), passing over every
// number in use. A later menu of the same id takes the place of the earlier one's number.
MenuNumbers number_menus(const std::vector<std::string>& menu_ids, const NumberSet& numbers_in_use);

// What the hand-written dial-plan file says of its contexts.
struct CustomContexts {
    // A context -> the one destination it goes on to, blanks removed.
    std::unordered_map<std::string, std::string> gotos;
    // Contexts that send a call one way or another, or more than one way.
    std::set<std::string, std::less<>> branching;
    bool operator==(const CustomContexts&) const = default;
};

// Reads the contexts of extensions_custom.conf: a context whose lines hold exactly one plain
// Goto(context,exten,priority) is followed there; one with a GotoIf, a conditional Goto or more
// than one Goto is branching. Lines outside a context and comments are passed over.
CustomContexts read_custom_contexts(std::string_view text);

// Fills the context's recordings, menu numbers and custom contexts from its dump and the custom
// text (the empty text when no custom file was given). The menus it numbers, and those the
// sections make later, pass over the numbers of the dump and `taken_here`, the numbers the office
// the move goes into has already.
void prepare_dump_context(DumpContext& context, std::string_view custom_text, const NumberSet& taken_here = {});

}  // namespace quolix::moving
