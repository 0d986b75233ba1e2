#include "moving/3cx_number_forms.hpp"

#include <algorithm>
#include <array>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "core/text.hpp"

namespace quolix::moving {
namespace {

// The fewest digits that tell a whole number apart: a shorter one may be the end of any number.
constexpr std::size_t whole_number_digits = 6;

// The characters a number is grouped with when it is written for people.
constexpr std::string_view grouping = " ()/-.";

// How many of the line's other numbers a note shows.
constexpr std::size_t numbers_shown = 3;

// How a number that Asterisk can match begins: "+" and the country code, "00" and the country
// code, "0" and the number within the country, or digits alone.
enum class NumberForm { plus, zeros, national, digits };

NumberForm form_of(std::string_view number) {
    if (number.starts_with('+')) return NumberForm::plus;
    if (number.starts_with("00")) return NumberForm::zeros;
    if (number.starts_with('0')) return NumberForm::national;
    return NumberForm::digits;
}

std::string_view form_words(NumberForm form) {
    switch (form) {
        case NumberForm::plus:
            return "with + and the country code";
        case NumberForm::zeros:
            return "with 00 and the country code";
        case NumberForm::national:
            return "without the country code";
        case NumberForm::digits:
            break;
    }
    return "with the country code and nothing in front";
}

bool is_international(NumberForm form) { return form == NumberForm::plus || form == NumberForm::zeros; }

// The digits after the "+" or "00" of an international number.
std::string_view international_digits(std::string_view number) {
    return number.substr(number.starts_with('+') ? 1 : 2);
}

// The country codes of two digits; the others have one digit (1, 7) or three.
constexpr std::array<std::string_view, 44> two_digit_countries = {
    "20", "27", "30", "31", "32", "33", "34", "36", "39", "40", "41", "43", "44", "45", "46",
    "47", "48", "49", "51", "52", "53", "54", "55", "56", "57", "58", "60", "61", "62", "63",
    "64", "65", "66", "81", "82", "84", "86", "90", "91", "92", "93", "94", "95", "98"};

// The country code that begins the digits of an international number.
std::string_view country_of(std::string_view digits) {
    if (digits.empty()) return {};
    if (digits[0] == '1' || digits[0] == '7') return digits.substr(0, 1);
    if (digits.size() >= 2 &&
        std::find(two_digit_countries.begin(), two_digit_countries.end(), digits.substr(0, 2)) != two_digit_countries.end()) {
        return digits.substr(0, 2);
    }
    return digits.substr(0, std::min<std::size_t>(3, digits.size()));
}

// What the line's other numbers show: the one form they are all written in, none when they
// differ or there are none; the country code where that form names one; and the numbers, for the
// note.
struct LineNumbers {
    std::optional<NumberForm> form;
    std::string country;
    std::vector<std::string> others;
};

LineNumbers line_numbers(const std::vector<std::string_view>& listed, std::string_view number) {
    LineNumbers line;
    for (std::string_view written : listed) {
        if (same_whole_number(written, number) || telling_digits(written) == telling_digits(number)) continue;
        std::optional<std::string> other = matchable_number(written);
        if (!other || std::find(line.others.begin(), line.others.end(), *other) != line.others.end()) continue;
        line.others.push_back(std::move(*other));
    }
    if (line.others.empty()) return line;
    const NumberForm first = form_of(line.others.front());
    const bool one_form = std::all_of(line.others.begin(), line.others.end(),
                                      [first](const std::string& other) { return form_of(other) == first; });
    if (!one_form) return line;
    if (is_international(first)) {
        line.country = std::string(country_of(international_digits(line.others.front())));
    } else if (first == NumberForm::digits) {
        // Digits alone are the country code without "+" only where they all begin with the
        // number's own; otherwise they may be numbers of the line's own length.
        const NumberForm own = form_of(number);
        if (!is_international(own)) return line;
        const std::string_view country = country_of(international_digits(number));
        const bool with_country = std::all_of(line.others.begin(), line.others.end(), [country](const std::string& other) {
            return other.starts_with(country) && other.size() >= country.size() + whole_number_digits;
        });
        if (!with_country) return line;
        line.country = std::string(country);
    }
    line.form = first;
    return line;
}

// The matchable number written in `form`, with `country` where a national number needs one to
// be written with the country code; none where the form cannot be told.
std::optional<std::string> written_in(std::string_view number, NumberForm form, std::string_view country) {
    const NumberForm own = form_of(number);
    if (own == form) return std::string(number);
    if (is_international(own)) {
        const std::string_view digits = international_digits(number);
        const std::string_view own_country = country_of(digits);
        const std::string_view rest = digits.substr(own_country.size());
        if (rest.empty()) return std::nullopt;
        switch (form) {
            case NumberForm::plus:
                return fmt::format("+{}", digits);
            case NumberForm::zeros:
                return fmt::format("00{}", digits);
            case NumberForm::national:
                // Where the number within the country keeps its 0 (Italy), it stands so at home.
                return rest.starts_with('0') ? std::string(rest) : fmt::format("0{}", rest);
            case NumberForm::digits:
                if (country != own_country) return std::nullopt;
                return std::string(digits);
        }
    }
    if (own == NumberForm::national && is_international(form) && !country.empty() && number.size() > 1) {
        return fmt::format("{}{}{}", form == NumberForm::plus ? "+" : "00", country, number.substr(1));
    }
    return std::nullopt;
}

}  // namespace

std::string telling_digits(std::string_view number) {
    std::string digits;
    for (char c : number) {
        if (c >= '0' && c <= '9' && !(digits.empty() && c == '0')) digits.push_back(c);
    }
    return digits;
}

bool same_number(std::string_view one, std::string_view other) {
    const std::string a = telling_digits(one);
    const std::string b = telling_digits(other);
    return !a.empty() && !b.empty() && (ends_with(a, b) || ends_with(b, a));
}

bool same_whole_number(std::string_view one, std::string_view other) {
    return telling_digits(one).size() >= whole_number_digits && telling_digits(other).size() >= whole_number_digits &&
           same_number(one, other);
}

std::optional<std::string> matchable_number(std::string_view written) {
    std::string number;
    for (const char c : written) {
        if (c >= '0' && c <= '9') {
            number.push_back(c);
        } else if (c == '+' && number.empty()) {
            number.push_back(c);
        } else if (grouping.find(c) == std::string_view::npos) {
            return std::nullopt;
        }
    }
    if (number.empty() || number == "+") return std::nullopt;
    return number;
}

CarriedForms carried_forms(std::string_view written, const std::vector<std::string_view>& listed, std::string_view line,
                           std::string_view target) {
    CarriedForms carried;
    const std::optional<std::string> number = matchable_number(written);
    if (!number) return carried;
    const LineNumbers others = line_numbers(listed, *number);
    const NumberForm own = form_of(*number);
    const auto add = [&carried](std::optional<std::string> form) {
        if (form && std::find(carried.forms.begin(), carried.forms.end(), *form) == carried.forms.end()) {
            carried.forms.push_back(std::move(*form));
        }
    };
    if (others.form) add(written_in(*number, *others.form, others.country));
    add(*number);
    // Written with the country code on a line whose numbers show no form: the number within the
    // country may be what arrives as well.
    if (!others.form && is_international(own)) add(written_in(*number, NumberForm::national, ""));

    if (carried.forms.size() == 1) {
        if (carried.forms.front() != written) {
            carried.note = fmt::format(
                "number {} comes over as {}: Asterisk matches a number by its digits, so the blanks and brackets it was "
                "written with go",
                written, carried.forms.front());
        }
        return carried;
    }
    const std::string forms = fmt::format("{} and {}", carried.forms[0], carried.forms[1]);
    if (others.form) {
        const std::vector<std::string> shown(others.others.begin(),
                                             others.others.begin() + std::min(numbers_shown, others.others.size()));
        carried.note = fmt::format(
            "number {} on line {} is written {}, the line's other numbers {} ({}); the file does not say in which form "
            "the provider sends it, so it comes over in both, {}, each ringing {}",
            written, line, form_words(own), form_words(*others.form),
            fmt::format("{}{}", fmt::join(shown, ", "), others.others.size() > shown.size() ? ", ..." : ""), forms, target);
    } else {
        carried.note = fmt::format(
            "number {} on line {} is written {}, and no other number of the line shows the form the provider sends "
            "them in; the file does not say it either, so the number comes over in both forms, {}, each ringing {}",
            written, line, form_words(own), forms, target);
    }
    return carried;
}

}  // namespace quolix::moving
