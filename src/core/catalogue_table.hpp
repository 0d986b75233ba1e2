#pragma once
// The static table of the message catalogue: every English text the system shows, in order,
// with its German text.

#include <span>
#include <string_view>

namespace quolix {

struct CatalogueRow {
    std::string_view english;
    std::string_view german;
};

std::span<const CatalogueRow> catalogue_table();
// The rows of the administration verbs' sentences, kept apart from the screens'.
std::span<const CatalogueRow> verb_catalogue_table();

}  // namespace quolix
