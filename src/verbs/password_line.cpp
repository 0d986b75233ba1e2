/*
 * Reads a password from standard input, strips its line ending and accepts only UTF-8.
 */
#include "verbs/password_line.hpp"

#include <fmt/format.h>

#include "core/console.hpp"
#include "core/text.hpp"

namespace quolix {

Result<std::string> read_password_line() {
    auto line = read_console_line();
    if (!line) return Error::io(fmt::format("could not read standard input: {}", line.error().text()));
    // Getting no line at all yields an empty password, not an error; "pw\r\n" ends up as "pw".
    std::string password = line->value_or("");
    while (!password.empty() && (password.back() == '\n' || password.back() == '\r')) password.pop_back();
    if (!is_valid_utf8(password)) return Error::io("standard input did not hold UTF-8 text");
    return password;
}

}  // namespace quolix
