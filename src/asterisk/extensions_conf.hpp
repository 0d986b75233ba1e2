#pragma once
// The dial plan, extensions.conf: one fixed text with the configured pieces put into its places.

#include <string>

#include "asterisk/routing_data.hpp"

namespace quolix::asterisk {

// The whole file. Values are written as they stand: render_asterisk_config hands in a plan
// without line breaks in its values. It is written into `room`, emptied first: the text of an
// earlier rendering handed in gives its memory, already there, to this one.
std::string render_extensions_conf(const DialPlan& plan, std::string room = {});

}  // namespace quolix::asterisk
