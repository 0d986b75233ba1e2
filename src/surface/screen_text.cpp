#include "surface/screen_text.hpp"

#include "core/json_text.hpp"

namespace quolix {

ScreenText& ScreenText::operator+=(std::string_view text) {
    if (form_ == Form::plain) {
        out_ += text;
    } else {
        append_json_string_inside(out_, text);
    }
    return *this;
}

WrittenPiece::WrittenPiece(std::string_view text) : plain(text) { append_json_string_inside(json, text); }

}  // namespace quolix
