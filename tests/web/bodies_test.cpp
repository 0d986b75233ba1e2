#include "web/bodies.hpp"

#include <gtest/gtest.h>

#include "served.hpp"

namespace quolix::web {
namespace {

using testing::Client;
using testing::Reply;
using testing::Served;

Request request_with(std::optional<std::string> content_type, std::string body) {
    HeaderList headers;
    if (content_type) headers.add("Content-Type", *content_type);
    Result<Request> request = Request::make("POST", "/", std::move(headers));
    EXPECT_TRUE(request);
    request->set_body(std::move(body));
    return std::move(request).value();
}

TEST(Bodies, JsonBodyChecksTypeThenText) {
    struct Case {
        const char* name;
        std::optional<std::string> content_type;
        std::string body;
        unsigned status;  // 0: read
    };
    const Case cases[] = {
        {"plain JSON", "application/json", R"({"a":1})", 0},
        {"with a charset", "application/json; charset=utf-8", "[1,2]", 0},
        {"capital letters", "Application/JSON", "true", 0},
        {"a +json type", "application/problem+json", R"("text")", 0},
        {"no content type", std::nullopt, R"({"a":1})", 415},
        {"text/json is not JSON here", "text/json", "{}", 415},
        {"a longer subtype", "application/jsonx", "{}", 415},
        {"a form", "application/x-www-form-urlencoded", "a=1", 415},
        {"empty body", "application/json", "", 400},
        {"broken JSON", "application/json", R"({"a":)", 400},
        {"something after the value", "application/json", "{} {}", 400},
    };
    for (const Case& c : cases) {
        const Request request = request_with(c.content_type, c.body);
        BodyResult<nlohmann::json> read = json_body(request);
        if (c.status == 0) {
            ASSERT_TRUE(read) << c.name << ": " << read.rejection().text;
            EXPECT_EQ(read.value(), nlohmann::json::parse(c.body)) << c.name;
            continue;
        }
        ASSERT_FALSE(read) << c.name;
        EXPECT_EQ(read.rejection().status, c.status) << c.name;
        if (c.status == 415) {
            EXPECT_EQ(read.rejection().text, "Expected request with `Content-Type: application/json`");
        }
        if (c.status == 400) {
            EXPECT_TRUE(read.rejection().text.starts_with("Failed to parse the request body as JSON: "))
                << read.rejection().text;
        }
        const Response answer = read.rejection().response();
        EXPECT_EQ(answer.status, c.status);
        EXPECT_EQ(answer.headers.get("content-type"), "text/plain; charset=utf-8");
    }
}

// A member named twice in one object is refused, wherever the object is: two readers of one body
// would otherwise read two different requests. The same name in different objects is no repeat.
TEST(Bodies, AMemberNamedTwiceInOneObjectIsRefused) {
    struct Case {
        const char* name;
        std::string body;
        std::optional<std::string> repeated;
    };
    const Case cases[] = {
        {"at the top", R"({"action": "a", "action": "b"})", "action"},
        {"the same value twice", R"({"a": 1, "a": 1})", "a"},
        {"in a nested object", R"({"arguments": {"x": 1, "y": 2, "x": 3}})", "x"},
        {"in an object in an array", R"([{"k": 1}, {"k": 2, "k": 3}])", "k"},
        {"spelled with an escape", R"({"ab": 1, "a\u0062": 2})", "ab"},
        {"after a nested object that had it", R"({"x": {"x": 1}, "y": 2, "x": 3})", "x"},
        {"the first of two repeats is named", R"({"b": 1, "a": 2, "a": 3, "b": 4})", "a"},
        {"in an object and in the one inside it", R"({"x": {"x": {"x": 1}}})", std::nullopt},
        {"in sibling objects", R"({"one": {"x": 1}, "two": {"x": 2}})", std::nullopt},
        {"in the objects of an array", R"([{"k": 1}, {"k": 2}])", std::nullopt},
        {"differing only in case", R"({"a": 1, "A": 2})", std::nullopt},
    };
    for (const Case& c : cases) {
        BodyResult<nlohmann::json> read = json_body(request_with("application/json", c.body));
        if (!c.repeated) {
            EXPECT_TRUE(read) << c.name << ": " << read.rejection().text;
            continue;
        }
        ASSERT_FALSE(read) << c.name;
        EXPECT_EQ(read.rejection().status, 400u) << c.name;
        EXPECT_EQ(read.rejection().text, "Failed to parse the request body as JSON: duplicate field `" + *c.repeated + "`")
            << c.name;
    }
}

TEST(Bodies, JsonShapeIsJudgedBeforeParsing) {
    const JsonLimits small{.depth = 3, .items = 6};
    struct Case {
        const char* name;
        std::string text;
        std::optional<std::string> complaint;
    };
    const Case cases[] = {
        {"three levels", R"({"a":[{"b":1}]})", std::nullopt},
        {"four levels", R"({"a":[{"b":[]}]})", "arrays and objects nest deeper than 3 levels"},
        {"brackets in strings do not count", R"(["[[[[", "{{{{"])", std::nullopt},
        {"an escaped quote stays inside its string", R"(["\"[[[[", "\\"])", std::nullopt},
        {"brackets after a closed string count", R"(["\\",[[[]]]])", "arrays and objects nest deeper than 3 levels"},
        {"closing first never goes below the top", "]]]][[[", std::nullopt},
        {"levels closed before count no more", "[[[]]][[[]]]", std::nullopt},
        {"six items", "[1,2,3,4,5,6]", std::nullopt},
        {"seven items", "[1,2,3,4,5,6,7]", "more than 6 items in arrays and objects"},
        {"commas in strings do not count", R"(["1,2,3,4,5,6,7,8"])", std::nullopt},
        {"members of objects count too", R"({"a":1,"b":{"c":2,"d":3},"e":4,"f":5,"g":6})",
         "more than 6 items in arrays and objects"},
        {"no JSON at all", "hello", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(json_shape_complaint(c.text, small), c.complaint) << c.name;

    // The limits every body is read with.
    EXPECT_EQ(json_shape_complaint(std::string(64, '[') + std::string(64, ']')), std::nullopt);
    EXPECT_EQ(json_shape_complaint(std::string(65, '[')), "arrays and objects nest deeper than 64 levels");
    EXPECT_EQ(json_shape_complaint("[" + std::string(99'999, ',') + "]"), std::nullopt);
    EXPECT_EQ(json_shape_complaint("[" + std::string(100'000, ',') + "]"), "more than 100000 items in arrays and objects");

    // A body of 28 MiB of brackets is refused as it stands, before any parser sees it.
    const BodyResult<nlohmann::json> deep = json_body(request_with("application/json", std::string(29'360'128, '[')));
    ASSERT_FALSE(deep);
    EXPECT_EQ(deep.rejection().status, 400u);
    EXPECT_EQ(deep.rejection().text,
              "Failed to parse the request body as JSON: arrays and objects nest deeper than 64 levels");
    std::string empty_objects = "[{}";
    for (int i = 0; i < 100'000; ++i) empty_objects += ",{}";
    const BodyResult<nlohmann::json> wide = json_body(request_with("application/json", empty_objects + "]"));
    ASSERT_FALSE(wide);
    EXPECT_EQ(wide.rejection().status, 400u);
    EXPECT_EQ(wide.rejection().text, "Failed to parse the request body as JSON: more than 100000 items in arrays and objects");
}

TEST(Bodies, FormBodyNeedsItsContentType) {
    BodyResult<NameValues> read =
        form_body(request_with("application/x-www-form-urlencoded; charset=UTF-8", "user=ann&password=a%26b+c"));
    ASSERT_TRUE(read);
    EXPECT_EQ(read.value(), (NameValues{{"user", "ann"}, {"password", "a&b c"}}));

    BodyResult<NameValues> refused = form_body(request_with("multipart/form-data; boundary=x", "user=ann"));
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.rejection().status, 415u);
}

TEST(Bodies, HeaderParameters) {
    struct Case {
        const char* name;
        std::string_view value;
        std::string_view parameter;
        std::optional<std::string> want;
    };
    const Case cases[] = {
        {"plain", "multipart/form-data; boundary=abc", "boundary", "abc"},
        {"quoted", R"(multipart/form-data; boundary="a b;c")", "boundary", "a b;c"},
        {"name in capitals", "multipart/form-data; BOUNDARY=abc", "boundary", "abc"},
        {"after another parameter", "text/plain; charset=utf-8; boundary=z", "boundary", "z"},
        {"blanks around", "x;  boundary = abc  ", "boundary", "abc"},
        {"missing", "multipart/form-data", "boundary", std::nullopt},
        {"a longer name is another", R"(form-data; filename*=UTF-8''x; filename="f.wav")", "filename", "f.wav"},
        {"escaped quote", R"(form-data; name="a\"b")", "name", "a\"b"},
        {"a piece without equals", "form-data; flag; name=n", "name", "n"},
    };
    for (const Case& c : cases) EXPECT_EQ(header_parameter(c.value, c.parameter), c.want) << c.name;
}

// Bytes of a file part: a zero byte, a byte that is not UTF-8, and text that looks like a
// boundary but is none (not after a line end, or longer than the boundary).
const std::string wav_bytes = std::string("RIFF\0\xff", 6) + "\r\n--XyZ is not a boundary without its line end" +
                              "\r\n--XyZX\r\n\r\n";

const std::string upload_form =
    "preamble that is ignored\r\n"
    "--XyZ\r\n"
    "Content-Disposition: form-data; name=\"name\"\r\n"
    "\r\n"
    "welcome\r\n"
    "--XyZ\r\n"
    "content-disposition: form-data; name=\"file\"; filename=\"hello; \\\"there\\\".wav\"\r\n"
    "Content-Type: audio/wav\r\n"
    "\r\n" +
    wav_bytes +
    "\r\n"
    "--XyZ--\r\n"
    "epilogue";

TEST(Bodies, MultipartPartsInOrder) {
    Result<std::vector<FormPart>> parts = parse_multipart(upload_form, "XyZ");
    ASSERT_TRUE(parts) << parts.error().text();
    ASSERT_EQ(parts->size(), 2u);
    EXPECT_EQ((*parts)[0].name, "name");
    EXPECT_EQ((*parts)[0].filename, std::nullopt);
    EXPECT_EQ((*parts)[0].content_type, "");
    EXPECT_EQ((*parts)[0].bytes, "welcome");
    EXPECT_EQ((*parts)[1].name, "file");
    EXPECT_EQ((*parts)[1].filename, "hello; \"there\".wav");
    EXPECT_EQ((*parts)[1].content_type, "audio/wav");
    EXPECT_EQ((*parts)[1].bytes, wav_bytes);
}

TEST(Bodies, MultipartShapes) {
    struct Case {
        const char* name;
        std::string body;
        std::optional<std::vector<std::string>> want;  // the parts' bytes; nothing: refused
    };
    const std::string part = "Content-Disposition: form-data; name=\"a\"\r\n\r\n";
    const Case cases[] = {
        {"no parts", "--b--\r\n", std::vector<std::string>{}},
        {"an empty part", "--b\r\n" + part + "\r\n--b--", std::vector<std::string>{""}},
        {"padding after a boundary", "--b  \r\n" + part + "x\r\n--b--", std::vector<std::string>{"x"}},
        {"two parts", "--b\r\n" + part + "1\r\n--b\r\n" + part + "2\r\n--b--", std::vector<std::string>{"1", "2"}},
        {"no closing boundary", "--b\r\n" + part + "x\r\n", std::nullopt},
        {"cut inside the part", "--b\r\n" + part + "xyz", std::nullopt},
        {"no boundary at all", "just text", std::nullopt},
        {"another boundary", "--c\r\n" + part + "x\r\n--c--", std::nullopt},
        {"a part without a disposition", "--b\r\nContent-Type: text/plain\r\n\r\nx\r\n--b--", std::nullopt},
        {"a part that is not form-data", "--b\r\nContent-Disposition: attachment; name=a\r\n\r\nx\r\n--b--", std::nullopt},
        {"header lines that never end", "--b\r\nContent-Disposition: form-data; name=a\r\n", std::nullopt},
        {"a header line without a colon", "--b\r\nnonsense\r\n\r\nx\r\n--b--", std::nullopt},
        {"a line that only begins like a boundary is preamble", "--b junk\r\n" + part + "x\r\n--b--",
         std::vector<std::string>{}},
        {"the boundary inside a longer word is content", "--b\r\n" + part + "x\r\n--bb\r\n--b--",
         std::vector<std::string>{"x\r\n--bb"}},
    };
    for (const Case& c : cases) {
        Result<std::vector<FormPart>> parts = parse_multipart(c.body, "b");
        if (!c.want) {
            EXPECT_FALSE(parts) << c.name;
            if (!parts) {
                EXPECT_TRUE(parts.error().text().starts_with("Error parsing `multipart/form-data` request: "));
            }
            continue;
        }
        ASSERT_TRUE(parts) << c.name << ": " << parts.error().text();
        std::vector<std::string> bytes;
        for (const FormPart& p : *parts) bytes.push_back(p.bytes);
        EXPECT_EQ(bytes, *c.want) << c.name;
    }
}

TEST(Bodies, MultipartBodyNeedsAFormWithABoundary) {
    const std::vector<std::optional<std::string>> refused = {
        std::nullopt, "multipart/form-data", "multipart/form-data; boundary=", "multipart/mixed; boundary=XyZ",
        "application/json"};
    for (const auto& type : refused) {
        BodyResult<std::vector<FormPart>> read = multipart_body(request_with(type, upload_form));
        ASSERT_FALSE(read) << type.value_or("none");
        EXPECT_EQ(read.rejection().status, 400u);
        EXPECT_EQ(read.rejection().text, "Invalid `boundary` for `multipart/form-data` request");
    }
    BodyResult<std::vector<FormPart>> quoted =
        multipart_body(request_with("Multipart/Form-Data; boundary=\"XyZ\"", upload_form));
    ASSERT_TRUE(quoted) << quoted.rejection().text;
    EXPECT_EQ(quoted->size(), 2u);
    BodyResult<std::vector<FormPart>> broken =
        multipart_body(request_with("multipart/form-data; boundary=XyZ", "--XyZ\r\n"));
    ASSERT_FALSE(broken);
    EXPECT_EQ(broken.rejection().status, 400u);
}

TEST(Bodies, APartIsReadAsTextInTheCharsetItDeclares) {
    struct Case {
        const char* name;
        std::string content_type;
        std::string bytes;
        std::string want;
    } cases[] = {
        {"no type is UTF-8", "", "Gr\xc3\xbc\xc3\x9f" "e", "Gr\xc3\xbc\xc3\x9f" "e"},
        {"bytes that are not UTF-8 become U+FFFD", "text/plain", "a\xff" "b", "a\xef\xbf\xbd" "b"},
        {"Latin-1", "text/plain; charset=ISO-8859-1", "Gr\xfc\xdf" "e", "Gr\xc3\xbc\xc3\x9f" "e"},
        {"a quoted label in other letters", "text/plain; CHARSET=\"windows-1252\"", "\x80 5", "\xe2\x82\xac 5"},
        {"UTF-16 with its byte order mark", "text/plain; charset=utf-16", std::string("\xff\xfe" "A\0" "\xe4\0", 6),
         "A\xc3\xa4"},
        {"a byte the charset lacks", "text/plain; charset=us-ascii", "a\xe4" "b", "a\xef\xbf\xbd" "b"},
        {"a cut-off sequence at the end", "text/plain; charset=shift_jis", "a\x82", "a\xef\xbf\xbd"},
        {"an unknown charset is UTF-8", "text/plain; charset=klingon", "\xc3\xa4\xff", "\xc3\xa4\xef\xbf\xbd"},
        {"a label asking the converter for more is no charset", "text/plain; charset=latin1//TRANSLIT", "\xe4",
         "\xef\xbf\xbd"},
    };
    for (const Case& c : cases) {
        const FormPart part{.name = "name", .filename = std::nullopt, .content_type = c.content_type, .bytes = c.bytes};
        EXPECT_EQ(part_text(part), c.want) << c.name;
    }
}

TEST(Bodies, ReadOverTheWireInPieces) {
    Router router;
    router.group()
        .post("/json", [](Request& request) -> Task<Response> {
            BodyResult<nlohmann::json> body = json_body(request);
            if (!body) co_return body.rejection().response();
            co_return Response::json(200, nlohmann::json{{"got", body.value()}});
        })
        .post("/upload", [](Request& request) -> Task<Response> {
            BodyResult<std::vector<FormPart>> form = multipart_body(request);
            if (!form) co_return form.rejection().response();
            nlohmann::json parts = nlohmann::json::array();
            for (const FormPart& part : form.value())
                parts.push_back(
                    {{"name", part.name}, {"filename", part.filename.value_or("")}, {"size", part.bytes.size()}});
            co_return Response::json(200, parts);
        });
    Served served(std::move(router));

    struct Case {
        const char* name;
        std::string target;
        std::string content_type;
        std::string body;
        unsigned status;
        std::string answer;
    };
    const Case cases[] = {
        {"JSON", "/json", "application/json", R"({"name":"J\u00fcrgen","n":[1,2]})", 200,
         "{\"got\":{\"n\":[1,2],\"name\":\"J\xC3\xBCrgen\"}}"},
        {"JSON with a wrong type", "/json", "text/plain", "{}", 415,
         "Expected request with `Content-Type: application/json`"},
        {"multipart", "/upload", "multipart/form-data; boundary=XyZ", upload_form, 200,
         R"([{"filename":"","name":"name","size":7},{"filename":"hello; \"there\".wav","name":"file","size":)" +
             std::to_string(wav_bytes.size()) + "}]"},
    };
    for (const Case& c : cases) {
        const std::string text = Client::request_text("POST", c.target, {"content-type: " + c.content_type}, c.body);
        const std::vector<std::vector<std::size_t>> ways = {{text.size()}, {1}, {5, 2, 11}};
        for (const std::vector<std::size_t>& pieces : ways) {
            Client client(served.port());
            client.send_in_pieces(text, pieces);
            const Reply reply = client.receive();
            EXPECT_EQ(reply.status, c.status) << c.name;
            EXPECT_EQ(reply.body, c.answer) << c.name;
        }
    }
}

}  // namespace
}  // namespace quolix::web
