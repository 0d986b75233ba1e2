// The multipart/form-data reader: parts between boundary lines, each with its own header lines.

#include <iconv.h>

#include <cerrno>

#include "core/text.hpp"
#include "web/bodies.hpp"

namespace quolix::web {
namespace {

constexpr std::string_view line_end = "\r\n";

Error complaint(std::string_view text) { return Error::sentence(multipart_complaint(text)); }

constexpr std::string_view replacement_character = "\xEF\xBF\xBD";

// True for a charset label made only of the letters, digits and marks that charset names use;
// anything else (a "//" suffix that asks the converter for more, say) is no charset.
bool is_charset_label(std::string_view label) {
    if (label.empty() || label.size() > 40) return false;
    for (char c : label) {
        const bool letter_or_digit = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        if (!letter_or_digit && c != '-' && c != '_' && c != '.' && c != ':') return false;
    }
    return true;
}

bool is_utf8_label(std::string_view label) {
    const std::string lower = to_lower_ascii(label);
    return lower == "utf-8" || lower == "utf8";
}

// The bytes read in `charset` as UTF-8; none when the converter does not know the charset.
std::optional<std::string> converted_to_utf8(std::string_view bytes, const std::string& charset) {
    iconv_t converter = iconv_open("UTF-8", charset.c_str());
    if (converter == reinterpret_cast<iconv_t>(-1)) return std::nullopt;
    std::string out;
    out.reserve(bytes.size());
    char buffer[4096];
    char* in = const_cast<char*>(bytes.data());
    std::size_t in_left = bytes.size();
    for (;;) {
        char* to = buffer;
        std::size_t to_left = sizeof buffer;
        const std::size_t done = iconv(converter, in_left > 0 ? &in : nullptr, &in_left, &to, &to_left);
        out.append(buffer, static_cast<std::size_t>(to - buffer));
        if (done != static_cast<std::size_t>(-1)) {
            if (in_left == 0) break;
            continue;
        }
        if (errno == E2BIG) continue;
        // A byte that does not read in the charset, or a sequence cut off at the end: one
        // replacement character for the byte, and on after it.
        out += replacement_character;
        if (in_left == 0) break;
        ++in;
        --in_left;
    }
    iconv_close(converter);
    return out;
}

// Reads one part's header block into `part`.
Status read_part_header(std::string_view block, FormPart& part) {
    bool has_disposition = false;
    for (const std::string& line : split(block, '\n')) {
        std::string_view text = line;
        if (ends_with(text, "\r")) text.remove_suffix(1);
        if (text.empty()) continue;
        const std::size_t colon = text.find(':');
        if (colon == std::string_view::npos) return complaint("a part's header line has no colon");
        const std::string name = to_lower_ascii(trim(text.substr(0, colon)));
        const std::string_view value = trim(text.substr(colon + 1));
        if (name == "content-disposition") {
            if (media_type(value) != "form-data") return complaint("a part is not form-data");
            has_disposition = true;
            part.name = header_parameter(value, "name").value_or("");
            part.filename = header_parameter(value, "filename");
        } else if (name == "content-type") {
            part.content_type = std::string(value);
        }
    }
    if (!has_disposition) return complaint("a part has no Content-Disposition");
    return Ok{};
}

// True when a boundary line can end at `pos`: the closing "--", or blanks and a line end.
bool ends_boundary_line(std::string_view body, std::size_t pos) {
    if (body.substr(pos, 2) == "--") return true;
    while (pos < body.size() && (body[pos] == ' ' || body[pos] == '\t')) ++pos;
    return body.substr(pos, 2) == line_end;
}

// The position of the next line end and boundary at or after `from` that makes a whole boundary
// line; text that only begins like one ("--XyZX") is content.
std::size_t find_boundary_line(std::string_view body, std::size_t from, std::string_view inner_delimiter) {
    for (std::size_t found = body.find(inner_delimiter, from); found != std::string_view::npos;
         found = body.find(inner_delimiter, found + 1)) {
        if (ends_boundary_line(body, found + inner_delimiter.size())) return found;
    }
    return std::string_view::npos;
}

}  // namespace

std::string multipart_complaint(std::string_view why) {
    return "Error parsing `multipart/form-data` request: " + std::string(why);
}

std::string part_text(const FormPart& part) {
    const std::optional<std::string> charset = header_parameter(part.content_type, "charset");
    if (charset && is_charset_label(*charset) && !is_utf8_label(*charset)) {
        if (std::optional<std::string> text = converted_to_utf8(part.bytes, *charset)) return std::move(*text);
    }
    return to_text_lossy(part.bytes);
}

Result<std::vector<FormPart>> parse_multipart(std::string_view body, std::string_view boundary) {
    const std::string delimiter = "--" + std::string(boundary);
    const std::string inner_delimiter = std::string(line_end) + delimiter;

    // The first boundary line opens the body or follows a preamble that ends in a line end.
    std::size_t pos;
    if (starts_with(body, delimiter) && ends_boundary_line(body, delimiter.size())) {
        pos = delimiter.size();
    } else {
        const std::size_t found = find_boundary_line(body, 0, inner_delimiter);
        if (found == std::string_view::npos) return complaint("the body has no boundary line");
        pos = found + inner_delimiter.size();
    }

    std::vector<FormPart> parts;
    for (;;) {
        if (body.substr(pos, 2) == "--") return parts;  // the closing boundary line
        pos = body.find(line_end, pos) + line_end.size();  // past the blanks and the line end

        std::string_view header_block;
        if (body.substr(pos, 2) == line_end) {
            pos += line_end.size();  // a part without header lines
        } else {
            const std::size_t end = body.find("\r\n\r\n", pos);
            if (end == std::string_view::npos) return complaint("a part's header lines do not end");
            header_block = body.substr(pos, end - pos);
            pos = end + 4;
        }

        const std::size_t content_end = find_boundary_line(body, pos, inner_delimiter);
        if (content_end == std::string_view::npos) return complaint("the body ends before its closing boundary");

        FormPart part;
        if (Status read = read_part_header(header_block, part); !read) return read.error();
        part.bytes = std::string(body.substr(pos, content_end - pos));
        parts.push_back(std::move(part));
        pos = content_end + inner_delimiter.size();
    }
}

}  // namespace quolix::web
