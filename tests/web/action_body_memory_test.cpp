// The heap an administrator's action costs while its JSON is read: an upload of hundreds of
// megabytes in base64 is held about once, not once for the body, once for the parser's buffer and
// once for the value. This test program counts every allocation (support/heap_count.hpp, included
// here alone).

#include <optional>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "support/heap_count.hpp"
#include "web/bodies.hpp"
#include "web/screen_presses.hpp"

namespace quolix::web {
namespace {

constexpr std::size_t upload_size = std::size_t{64} << 20;

// A move's action as the screen sends it: a dump of 64 MiB in base64 (letters will do), the
// action's name and a few more values.
std::string move_body(std::size_t upload) {
    std::string body = R"({"action":"move.plan","threecx_file":"","custom_file":"","freepbx_file":")";
    body.reserve(body.size() + upload + 64);
    body.append(upload, 'Q');
    body += R"("})";
    return body;
}

// The heap at its peak while the body is read into a value, above what was in use before the
// body was made; the value is kept until the peak is read.
std::size_t peak_while_parsing(std::string body, std::size_t long_string) {
    const std::size_t body_size = body.capacity();
    std::optional<nlohmann::json> value;
    const std::size_t peak = quolix::testing::heap_peak_during(
        [&] { value = parse_json_keeping_long_strings(std::move(body), long_string); });
    EXPECT_TRUE(value.has_value());
    if (value) EXPECT_EQ(value->at("freepbx_file").get_ref<const std::string&>().size(), upload_size);
    return peak + body_size;
}

// The guard beside the everyday use: the same body read with nothing taken out (as every body
// was read) costs about four times its size; read as actions are, a little more than itself.
TEST(ActionBodyMemory, AnUploadIsHeldAboutOnceWhileItsActionIsRead) {
    const std::size_t taken_out = peak_while_parsing(move_body(upload_size), long_json_string);
    EXPECT_LE(taken_out, upload_size + upload_size / 8)
        << static_cast<double>(taken_out) / static_cast<double>(upload_size) << " times the upload";
    const std::size_t parsed_whole = peak_while_parsing(move_body(upload_size), upload_size + 1);
    EXPECT_GE(parsed_whole, 3 * upload_size)
        << static_cast<double>(parsed_whole) / static_cast<double>(upload_size) << " times the upload";
}

// The screen shown after a press takes the request's arguments over: a refused upload of 64 MiB
// costs next to nothing more while the screen is made, and its form keeps the short values typed
// beside it but not the upload.
TEST(ActionBodyMemory, TheScreenAfterAPressTakesTheUploadOverWithoutACopy) {
    nlohmann::json request = {{"action", "move.plan"},
                              {"arguments", {{"freepbx_file", std::string(upload_size, 'Q')}, {"custom_file", "x"}}}};
    PressResult refused;
    refused.refused = true;
    refused.sentence = "That dump is bigger than 200 MB.";
    std::optional<ScreenAfterPress> after;
    const std::size_t peak =
        quolix::testing::heap_peak_during([&] { after = screen_after_press(std::move(request), refused); });
    EXPECT_LE(peak, std::size_t{1} << 20) << static_cast<double>(peak) / static_cast<double>(upload_size)
                                           << " times the upload";
    ASSERT_TRUE(after);
    EXPECT_EQ(after->arguments.at("freepbx_file").get_ref<const std::string&>().size(), upload_size);
    EXPECT_EQ(after->form.count("freepbx_file"), 0u);
    EXPECT_EQ(after->form.at("custom_file"), "x");
}

}  // namespace
}  // namespace quolix::web
