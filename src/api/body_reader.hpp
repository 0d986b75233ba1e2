#pragma once
// One generic reader for every request body of the HTTP API, built from the body's field list:
// names, order, types and which fields must be given. A body is a JSON object of those fields
// (a key that is none of them refused by name, a field twice refused, null the same as left out)
// or a JSON array of their values in order. Each body declares its fields once, in a BodyShape.

#include <array>
#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

#include <fmt/format.h>

#include "api/json_reader.hpp"
#include "core/text.hpp"

namespace quolix::api {

// What a body is made of; every body specialises it with its name and its fields.
template <class Body>
struct BodyShape;

template <class Body>
struct Field {
    std::string_view name;
    bool required = false;
    bool (*read)(JsonCursor&, Body&) = nullptr;
    // A text that is not stored as sent (a file in base64, whose line breaks are dropped): a line
    // break or another control character in it is no reason to refuse it.
    bool unstored = false;
};

template <class T>
struct is_optional : std::false_type {};
template <class T>
struct is_optional<std::optional<T>> : std::true_type {};

// The integer widths a field may have, with the word the complaints use for each.
template <class T>
struct IntegerWidth;
template <>
struct IntegerWidth<std::uint8_t> {
    static constexpr std::string_view word = "u8";
};
template <>
struct IntegerWidth<std::uint16_t> {
    static constexpr std::string_view word = "u16";
};
template <>
struct IntegerWidth<std::uint32_t> {
    static constexpr std::string_view word = "u32";
};
template <>
struct IntegerWidth<std::int32_t> {
    static constexpr std::string_view word = "i32";
};

template <class Body>
bool read_body_value(JsonCursor& cursor, Body& body);

inline bool read_value(JsonCursor& cursor, std::string& out) { return cursor.read_text(out); }
inline bool read_value(JsonCursor& cursor, bool& out) { return cursor.read_boolean(out); }

template <class T>
    requires std::is_integral_v<T> && (!std::is_same_v<T, bool>)
bool read_value(JsonCursor& cursor, T& out) {
    std::int64_t as_signed = 0;
    std::uint64_t as_unsigned = 0;
    if (!cursor.read_integer(static_cast<std::int64_t>(std::numeric_limits<T>::min()),
                             static_cast<std::uint64_t>(std::numeric_limits<T>::max()), IntegerWidth<T>::word,
                             as_signed, as_unsigned)) {
        return false;
    }
    out = std::is_signed_v<T> ? static_cast<T>(as_signed) : static_cast<T>(as_unsigned);
    return true;
}

inline bool read_value(JsonCursor& cursor, std::vector<std::string>& out) {
    cursor.skip_blanks();
    if (cursor.peek() != '[') return cursor.invalid_type("a sequence");
    out.clear();
    return read_list_items(cursor, [&](std::size_t index) {
        cursor.enter_index(index);
        std::string item;
        const bool read = cursor.read_text(item);
        if (read) out.push_back(std::move(item));
        cursor.leave();
        return read;
    });
}

// Held in byte order of the keys; of equal keys the last one wins.
inline bool read_value(JsonCursor& cursor, std::map<std::string, std::string>& out) {
    cursor.skip_blanks();
    if (cursor.peek() != '{') return cursor.invalid_type("a map");
    out.clear();
    return read_object_members(cursor, [&](const std::string& key) {
        cursor.enter_field(key);
        std::string value;
        const bool read = cursor.read_text(value);
        if (read) out.insert_or_assign(key, std::move(value));
        cursor.leave();
        return read;
    });
}

// A body inside a body.
template <class Body>
    requires requires { BodyShape<Body>::name; }
bool read_value(JsonCursor& cursor, Body& out) {
    return read_body_value(cursor, out);
}

// An optional field: null is not given.
template <class T>
bool read_value(JsonCursor& cursor, std::optional<T>& out) {
    bool was_null = false;
    if (!cursor.take_null(was_null)) return false;
    if (was_null) {
        out.reset();
        return true;
    }
    T value{};
    if (!read_value(cursor, value)) return false;
    out = std::move(value);
    return true;
}

template <class Member>
struct member_owner;
template <class Owner, class Value>
struct member_owner<Value Owner::*> {
    using type = Owner;
};

// The field `name` held in `Member`; it must be given unless the member is optional.
template <auto Member, class Body = typename member_owner<decltype(Member)>::type>
constexpr Field<Body> field(std::string_view name) {
    using Value = std::remove_cvref_t<decltype(std::declval<Body&>().*Member)>;
    return {name, !is_optional<Value>::value, [](JsonCursor& cursor, Body& body) {
                return read_value(cursor, body.*Member);
            }};
}

// The same for a text that is not stored as sent (see Field::unstored).
template <auto Member, class Body = typename member_owner<decltype(Member)>::type>
constexpr Field<Body> unstored_field(std::string_view name) {
    Field<Body> read = field<Member>(name);
    read.unstored = true;
    return read;
}

namespace detail {

// Reads one field's value at the cursor, judging its texts as the field says.
template <class Body>
bool read_field(JsonCursor& cursor, const Field<Body>& field, Body& body) {
    cursor.judge_texts(!field.unstored);
    const bool read = field.read(cursor, body);
    cursor.judge_texts(true);
    return read;
}

// The body's field names as "`a`, `b` or `c`".
template <class Body>
std::string field_names() {
    constexpr auto& fields = BodyShape<Body>::fields;
    if (fields.empty()) return "no field at all";
    std::string names;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (i > 0) names += i + 1 == fields.size() ? " or " : ", ";
        names += fmt::format("`{}`", fields[i].name);
    }
    return names;
}

template <class Body>
bool read_object_form(JsonCursor& cursor, Body& body) {
    constexpr auto& fields = BodyShape<Body>::fields;
    std::array<bool, fields.size()> seen{};
    const bool read = read_object_members(cursor, [&](const std::string& key) {
        for (std::size_t i = 0; i < fields.size(); ++i) {
            if (fields[i].name != key) continue;
            if (seen[i]) return cursor.fail(ComplaintKind::shape, fmt::format("duplicate field `{}`", key));
            seen[i] = true;
            cursor.enter_field(key);
            const bool value_read = read_field(cursor, fields[i], body);
            cursor.leave();
            return value_read;
        }
        // A field this body does not have is refused rather than passed over: a program that
        // misspelt one would be told its change was made while that part of it never was.
        return cursor.fail(ComplaintKind::unknown, fmt::format("unknown field `{}`, expected {}",
                                                               escape_control_characters(key), field_names<Body>()));
    });
    if (!read) return false;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (fields[i].required && !seen[i]) {
            return cursor.fail(ComplaintKind::shape, fmt::format("missing field `{}`", fields[i].name));
        }
    }
    return true;
}

template <class Body>
bool read_array_form(JsonCursor& cursor, Body& body) {
    constexpr auto& fields = BodyShape<Body>::fields;
    constexpr std::size_t count = fields.size();
    cursor.advance();  // "["
    for (std::size_t i = 0; i < count; ++i) {
        cursor.skip_blanks();
        if (i > 0 && cursor.peek() == ',') {
            cursor.advance();
            cursor.skip_blanks();
            if (cursor.peek() == ']') return cursor.fail(ComplaintKind::syntax, "trailing comma", true);
        } else if (cursor.peek() == ']') {
            cursor.advance();
            if (i + 1 == count && BodyShape<Body>::last_may_be_missing) return true;
            return cursor.fail(ComplaintKind::shape,
                               fmt::format("invalid length {}, expected struct {} with {} element{}", i,
                                           BodyShape<Body>::name, count, count == 1 ? "" : "s"));
        } else if (i > 0) {
            if (cursor.at_end()) return cursor.fail(ComplaintKind::syntax, "EOF while parsing a list");
            return cursor.fail(ComplaintKind::syntax, "expected `,` or `]`", true);
        }
        cursor.enter_field(fields[i].name);
        const bool read = read_field(cursor, fields[i], body);
        cursor.leave();
        if (!read) return false;
    }
    cursor.skip_blanks();
    if (cursor.peek() == ']') {
        cursor.advance();
        return true;
    }
    if (cursor.at_end()) return cursor.fail(ComplaintKind::syntax, "EOF while parsing a list");
    if (cursor.peek() == ',') return cursor.fail(ComplaintKind::syntax, "trailing characters", true);
    return cursor.fail(ComplaintKind::syntax, "expected `,` or `]`", true);
}

}  // namespace detail

// The body at the cursor, as an object or as an array of its fields' values.
template <class Body>
bool read_body_value(JsonCursor& cursor, Body& body) {
    cursor.skip_blanks();
    if (cursor.peek() == '{') return detail::read_object_form(cursor, body);
    if (cursor.peek() == '[') return detail::read_array_form(cursor, body);
    return cursor.invalid_type(fmt::format("struct {}", BodyShape<Body>::name));
}

// The whole text as one body; after it only blanks may follow.
template <class Body>
std::variant<Body, Complaint> read_body(std::string_view text) {
    JsonCursor cursor(text);
    Body body{};
    if (read_body_value(cursor, body)) {
        cursor.skip_blanks();
        if (cursor.at_end()) {
            // JSON of the body's shape, with a text nothing here keeps: refused naming its field.
            if (cursor.unstorable()) return *cursor.unstorable();
            return body;
        }
        cursor.fail(ComplaintKind::syntax, "trailing characters", true);
    }
    return *cursor.complaint();
}

}  // namespace quolix::api
