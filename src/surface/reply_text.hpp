#pragma once
// The reply of a built screen written straight to its JSON text.

#include <string>

#include "surface/surface_reply.hpp"

namespace quolix {

// Byte for byte what make_surface_reply's value writes compactly, written once into a buffer of
// its size: the widget text, the bulk of it, is neither copied into a value nor grown while it
// is escaped.
std::string surface_reply_text(ScreenAnswer answer);

// The reply written in two halves around the widgets' text, which the caller writes in between as
// the inside of a JSON string (ScreenText::Form::json_string): every member but the widgets,
// taken from `answer` (its widgets are not read), up to the widgets' opening quote; then the
// closing quote and brace.
void open_surface_reply(std::string& out, ScreenAnswer& answer);
void close_surface_reply(std::string& out);

}  // namespace quolix
