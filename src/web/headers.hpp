#pragma once
// The header lines of a request or a response: names compared without regard to letter case,
// lines kept in the order they were added, a name allowed more than once (set-cookie).

#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quolix::web {

// True when the two texts are equal letter for letter, ignoring ASCII case.
bool equal_ignoring_case(std::string_view a, std::string_view b);

class HeaderList {
public:
    using Line = std::pair<std::string, std::string>;

    HeaderList() = default;
    // The lines in the order given.
    HeaderList(std::initializer_list<Line> lines) {
        for (const auto& [name, value] : lines) add(name, value);
    }

    // Adds one more line, keeping lines of the same name.
    void add(std::string name, std::string value);
    // Replaces every line of this name with one line.
    void set(std::string name, std::string value);
    void remove(std::string_view name);

    // The value of the first line of this name.
    std::optional<std::string> get(std::string_view name) const;
    std::vector<std::string> get_all(std::string_view name) const;
    bool has(std::string_view name) const;

    auto begin() const { return lines_.begin(); }
    auto end() const { return lines_.end(); }
    std::size_t size() const { return lines_.size(); }
    bool empty() const { return lines_.empty(); }

private:
    std::vector<Line> lines_;
};

}  // namespace quolix::web
