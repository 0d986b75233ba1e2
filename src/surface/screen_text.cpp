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

}  // namespace quolix
