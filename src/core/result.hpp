#pragma once
// Failures as values: an Error carries one line of text and what kind of failure it is,
// and Result<T> holds either a value or an Error.

#include <cassert>
#include <concepts>
#include <optional>
#include <string>
#include <utility>
#include <variant>

namespace quolix {

// One failure that a verb, the serve path or a subsystem gives up with.
class Error {
public:
    enum class Kind { sentence, database, io };

    static Error sentence(std::string text) { return Error(Kind::sentence, std::move(text)); }
    static Error database(std::string text) { return Error(Kind::database, std::move(text)); }
    static Error io(std::string text) { return Error(Kind::io, std::move(text)); }

    Kind kind() const { return kind_; }
    const std::string& text() const { return text_; }

    // The form printed after "Error: " at the top of the program: a sentence of the program's
    // own in double quotes with special characters escaped; the other kinds name their kind.
    std::string debug() const;

private:
    Error(Kind kind, std::string text) : kind_(kind), text_(std::move(text)) {}
    Kind kind_;
    std::string text_;
};

// The text in double quotes, with quotes, backslashes and control characters escaped.
std::string debug_quote(const std::string& text);

struct Ok {};

template <class T = Ok>
class [[nodiscard]] Result {
public:
    Result() requires std::default_initializable<T> : state_(T{}) {}
    Result(T value) : state_(std::move(value)) {}
    Result(Error error) : state_(std::move(error)) {}

    explicit operator bool() const { return state_.index() == 0; }
    bool ok() const { return state_.index() == 0; }

    T& value() & { assert(ok()); return std::get<0>(state_); }
    const T& value() const& { assert(ok()); return std::get<0>(state_); }
    T&& value() && { assert(ok()); return std::get<0>(std::move(state_)); }
    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }
    T& operator*() & { return value(); }
    const T& operator*() const& { return value(); }

    const Error& error() const { assert(!ok()); return std::get<1>(state_); }

private:
    std::variant<T, Error> state_;
};

using Status = Result<Ok>;

}  // namespace quolix
