#pragma once
// Builds one widget line argument by argument: `Name(arg: value, arg: value` and then the end of a
// leaf, "),", or of a container's opening line, "children: [".

#include <string>
#include <string_view>

#include "surface/widget_text.hpp"

namespace quolix {

class WidgetLine {
public:
    enum class Kind { container, leaf };

    WidgetLine(Kind kind, std::string_view widget);

    // `name: "text"`, the text escaped and quoted.
    WidgetLine& text(std::string_view name, std::string_view value);
    // `name: value` with the value written as it is (a word, a number, an event, a list).
    WidgetLine& raw(std::string_view name, std::string_view value);

    // The finished line with its line end.
    std::string finish();

private:
    void separate();

    Kind kind_;
    std::string out_;
    bool first_ = true;
};

// A line that opens no children, as most widgets' lines are.
inline constexpr auto leaf = WidgetLine::Kind::leaf;

}  // namespace quolix
