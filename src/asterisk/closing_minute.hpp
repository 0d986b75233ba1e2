#pragma once
// A schedule's hours as Asterisk's time checks read them. Asterisk counts the last minute of a
// range in ("08:00-18:00" is open until 18:00:59); here an office closes at the minute written.

#include <string>
#include <string_view>

namespace quolix::asterisk {

// The stored hours ("08:00-18:00,mon-fri,*,*") with the range ending one minute earlier
// ("08:00-17:59,mon-fri,*,*"), so that a call at 18:00 finds the office closed. An end of 23:59
// stays: no later minute can be written, and it stands for the end of the day. Hours whose range
// cannot be read, or does not end after it begins, are handed over unchanged.
std::string hours_for_asterisk(std::string_view hours);

}  // namespace quolix::asterisk
