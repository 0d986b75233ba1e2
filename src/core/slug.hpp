#pragma once
// The slug of a name: the form a trunk's name must have, since the dial plan dials it.

#include <string>
#include <string_view>

namespace quolix {

// The text trimmed, ASCII letters made lower case and kept with ASCII digits; every run of other
// characters (letters beyond ASCII too) between two kept ones becomes one "-", and nothing is
// written for a run at either end. "  Main Trunk (SIP) " gives "main-trunk-sip".
std::string make_slug(std::string_view text);

}  // namespace quolix
