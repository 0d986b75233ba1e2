#pragma once
// The reply of a built screen written straight to its JSON text.

#include <string>

#include "surface/surface_reply.hpp"

namespace quolix {

// Byte for byte what make_surface_reply's value writes compactly, written once into a buffer of
// its size: the widget text, the bulk of it, is neither copied into a value nor grown while it
// is escaped.
std::string surface_reply_text(ScreenAnswer answer);

}  // namespace quolix
