#pragma once
// How deep the elements of an XML text nest, measured over the raw text before any parsing, so
// that a document nested absurdly deep is refused before a tree is built for it.

#include <cstddef>
#include <string_view>

namespace quolix::moving {

// The greatest number of elements open at once. One linear pass over the bytes: comments, CDATA
// sections, processing instructions and declarations are passed over, a ">" inside a quoted
// attribute value does not end a tag, self-closing tags add nothing, and a closing tag never
// takes the depth below 0. Text that is not well-formed is measured all the same; a tag cut off
// by the end of the text counts as open unless the text ends with "/".
std::size_t deepest_nesting(std::string_view text);

}  // namespace quolix::moving
