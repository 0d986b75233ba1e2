// The multipart/form-data reader: parts between boundary lines, each with its own header lines.

#include "core/text.hpp"
#include "web/bodies.hpp"

namespace quolix::web {
namespace {

constexpr std::string_view line_end = "\r\n";

Error complaint(std::string_view text) {
    return Error::sentence("Error parsing `multipart/form-data` request: " + std::string(text));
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
