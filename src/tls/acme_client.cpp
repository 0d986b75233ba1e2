/*
 * Carries out one ACME order from the directory to the issued chain, proving control of the name
 * with a tls-alpn-01 challenge. order_certificate opens a Session, places the order, has authorize
 * settle each authorization in turn, then finalizes with a fresh key and downloads the chain. The
 * session must be opened first, since that yields the directory's addresses and the account
 * address that later requests are signed with. All requests share one deadline and hand a nonce
 * from each answer to the next request. Refusals and unusable answers come back as errors worded
 * for a report.
 */
#include "tls/acme_client.hpp"

#include <algorithm>
#include <charconv>

#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "http_client/status_text.hpp"

namespace quolix::tls {
namespace {

namespace asio = boost::asio;
using json = nlohmann::json;
using Clock = std::chrono::steady_clock;

constexpr std::string_view json_type = "application/jose+json";
constexpr std::string_view bad_nonce = "urn:ietf:params:acme:error:badNonce";

// Unlike the wait in the certificate client, this one throws when the timer is cancelled; the
// exception leaves through the order.
Task<void> wait_for(std::chrono::milliseconds time) {
    asio::steady_timer timer(co_await asio::this_coro::executor, time);
    co_await timer.async_wait(asio::use_awaitable);
}

// Parses without exceptions: broken JSON, an empty body or a value of another type all become an
// empty object, so member lookups on the result cannot throw for a wrong type.
json parse_object(const std::string& body) {
    json parsed = json::parse(body, nullptr, false);
    return parsed.is_object() ? parsed : json::object();
}

// A missing member and one that is not a string both give empty text, so callers test for
// emptiness alone.
std::string text_member(const json& object, const char* name) {
    const auto found = object.find(name);
    return found != object.end() && found->is_string() ? found->get<std::string>() : std::string();
}

// The authority's words for a refused request: its problem detail, else the status.
std::string problem_words(const http::HttpAnswer& answer) {
    const json problem = parse_object(answer.body);
    std::string detail = text_member(problem, "detail");
    if (detail.empty()) detail = text_member(problem, "type");
    if (detail.empty()) return http::describe_status(answer.status);
    // A refusal with status 403 and the detail "no such order" reads "no such order (403)".
    return fmt::format("{} ({})", detail, answer.status);
}

// One order's conversation: the nonce handed along, the account's address once known.
class Session {
public:
    // The deadline is fixed here, once for the whole order, on a steady clock that changes of the
    // system time do not move. Client and account are kept by reference and must outlive the
    // session.
    Session(const http::HttpClient& client, const AcmeAccount& account, AcmeTimes times)
        : client_(client), account_(account), times_(times), deadline_(Clock::now() + times.order_limit) {}

    Task<Status> open() {
        auto answer = co_await send({.method = "GET", .url = account_.directory});
        if (!answer) co_return answer.error();
        if (answer->status != 200) co_return Error::io("the directory: " + problem_words(*answer));
        directory_ = parse_object(answer->body);
        // Checked up front, so that a directory lacking an address fails here by name and not
        // later as a request to an empty URL.
        for (const char* name : {"newNonce", "newAccount", "newOrder"}) {
            if (text_member(directory_, name).empty()) co_return Error::io(fmt::format("the directory names no {}", name));
        }
        json payload{{"termsOfServiceAgreed", true}};
        if (account_.mail) payload["contact"] = json::array({"mailto:" + *account_.mail});
        // Signed with the public key itself, because the account has no address yet. The answer is
        // 201 for a new account and 200 for a known key, so opening a session again for the same
        // key is fine.
        auto made = co_await post(text_member(directory_, "newAccount"), payload.dump(), true);
        if (!made) co_return made.error();
        if (made->status != 200 && made->status != 201) co_return Error::io("the account: " + problem_words(*made));
        auto location = made->header("location");
        if (!location || location->empty()) co_return Error::io("the account came without its address");
        // From here on post can name the account by this address; any post without the key before
        // this line would carry an empty kid.
        kid_ = *location;
        co_return Ok{};
    }

    std::string directory_entry(const char* name) const { return text_member(directory_, name); }

    // A signed POST; a badNonce refusal is tried once more with the nonce it brought.
    Task<Result<http::HttpAnswer>> post(const std::string& url, std::string payload, bool with_key = false) {
        for (int attempt = 0;; ++attempt) {
            // Usually the previous answer left a nonce. When it did not, a HEAD request fetches
            // one, and send stores it in nonce_ as a side effect.
            if (nonce_.empty()) {
                auto fresh = co_await send({.method = "HEAD", .url = text_member(directory_, "newNonce")});
                if (!fresh) co_return fresh.error();
                if (nonce_.empty()) co_return Error::io("the authority handed out no nonce");
            }
            json header{{"alg", "ES256"}, {"nonce", nonce_}, {"url", url}};
            if (with_key) {
                header["jwk"] = public_jwk(*account_.key);
            } else {
                header["kid"] = kid_;
            }
            // A nonce is good for one request. Clearing it before sending means that a failed
            // request, or an answer without a new nonce, cannot lead to its reuse.
            nonce_.clear();
            const std::string body = sign_jws(*account_.key, header, payload);
            auto answer = co_await send({.method = "POST",
                                         .url = url,
                                         .headers = {{"Content-Type", std::string(json_type)}},
                                         .body = body});
            if (!answer) co_return answer;
            // The header is built inside the loop, so the second attempt is signed anew over the
            // new nonce. A second badNonce is returned to the caller like any other refusal.
            if (attempt == 0 && answer->status == 400 && text_member(parse_object(answer->body), "type") == bad_nonce)
                continue;
            co_return answer;
        }
    }

    // Looks at `url` (POST-as-GET) until its status leaves the pending ones, within the order's time.
    Task<Result<json>> poll(const std::string& url, const char* what) {
        for (;;) {
            auto answer = co_await post(url, "");
            if (!answer) co_return answer.error();
            if (answer->status != 200) co_return Error::io(fmt::format("the {}: {}", what, problem_words(*answer)));
            json object = parse_object(answer->body);
            const std::string status = text_member(object, "status");
            if (status != "pending" && status != "processing") co_return object;
            auto wait = times_.poll;
            if (auto after = answer->header("retry-after")) {
                long seconds = 0;
                // Only the form in seconds is understood; a date fails to parse and leaves the
                // default wait. If longest_wait were 30 seconds, "5" would wait 5 seconds and
                // "120" would wait 30.
                const auto [end, error] = std::from_chars(after->data(), after->data() + after->size(), seconds);
                if (error == std::errc{} && seconds >= 0)
                    wait = std::min<std::chrono::milliseconds>(std::chrono::seconds(seconds), times_.longest_wait);
            }
            // Gives up before sleeping when the wait would pass the deadline, as the next request
            // would be refused anyway.
            if (Clock::now() + wait > deadline_) co_return Error::io(fmt::format("the {} took too long", what));
            co_await wait_for(wait);
        }
    }

    const std::string& kid() const { return kid_; }

private:
    Task<Result<http::HttpAnswer>> send(http::HttpRequest request) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline_ - Clock::now());
        if (left.count() <= 0) co_return Error::io("the order took too long");
        // Each request may take all the time that is left: with 40 seconds to the deadline its
        // limit is 40 seconds, so one slow answer shortens what follows.
        request.total_limit = left;
        auto answer = co_await client_.send(std::move(request));
        if (answer) {
            // Taken from refusals too, which is what lets post try again after a badNonce without
            // another HEAD request.
            if (auto nonce = answer->header("replay-nonce")) nonce_ = *nonce;
        }
        co_return answer;
    }

    const http::HttpClient& client_;
    const AcmeAccount& account_;
    AcmeTimes times_;
    Clock::time_point deadline_;
    json directory_;
    std::string nonce_;
    std::string kid_;
};

// Takes the challenge down however the order leaves.
struct PostedChallenge {
    ChallengeBoard& board;
    std::string domain;
    ~PostedChallenge() { board.take_down(domain); }
};

// Settles one authorization: reads it, puts the challenge certificate on the board, tells the
// authority to look, and polls until there is a verdict.
Task<Status> authorize(Session& session, const std::string& url, const std::string& domain, const AcmeAccount& account,
                       ChallengeBoard& board) {
    auto authorization = co_await session.post(url, "");
    if (!authorization) co_return authorization.error();
    if (authorization->status != 200) co_return Error::io("the authorization: " + problem_words(*authorization));
    const json object = parse_object(authorization->body);
    // An authorization that is already valid needs no challenge, so the board is left alone.
    if (text_member(object, "status") == "valid") co_return Ok{};
    const json challenges = object.value("challenges", json::array());
    const auto challenge = std::find_if(challenges.begin(), challenges.end(), [](const json& c) {
        return c.is_object() && text_member(c, "type") == "tls-alpn-01";
    });
    if (challenge == challenges.end()) co_return Error::io("the authority offers no tls-alpn-01 challenge");
    const std::string token = text_member(*challenge, "token");
    const std::string challenge_url = text_member(*challenge, "url");
    if (token.empty() || token.size() > 256 || challenge_url.empty())
        co_return Error::io("the challenge came without its token or address");

    // The certificate must be on the board before the authority is told to look, since it may
    // connect at once. It is bound to the token and to the account key's thumbprint, so the key
    // must be the one that signs the session.
    board.put(domain, challenge_certificate(domain, token + "." + jwk_thumbprint(*account.key)));
    // Lives until the coroutine leaves, through the polling below, because the authority connects
    // during that time.
    PostedChallenge posted{board, domain};
    // An empty JSON object says that the challenge is ready; an empty payload, as used for
    // reading, would merely fetch it.
    auto answered = co_await session.post(challenge_url, "{}");
    if (!answered) co_return answered.error();
    if (answered->status != 200) co_return Error::io("the challenge: " + problem_words(*answered));
    auto settled = co_await session.poll(url, "authorization");
    if (!settled) co_return settled.error();
    if (text_member(*settled, "status") == "valid") co_return Ok{};
    // The failed challenge's error says why.
    for (const json& c : settled->value("challenges", json::array())) {
        if (c.is_object() && c.contains("error") && c["error"].is_object()) {
            co_return Error::io("the challenge failed: " + text_member(c["error"], "detail"));
        }
    }
    co_return Error::io("the authorization is " + text_member(*settled, "status"));
}

}  // namespace

// The client, account and board are used across every suspension, so the caller must keep them
// alive until the task is done; the domain is a copy of its own.
Task<Result<IssuedCertificate>> order_certificate(const http::HttpClient& client, const AcmeAccount& account,
                                                  std::string domain, ChallengeBoard& board, AcmeTimes times) {
    Session session(client, account, times);
    if (Status opened = co_await session.open(); !opened) co_return opened.error();

    const json identifiers{{"identifiers", json::array({{{"type", "dns"}, {"value", domain}}})}};
    auto placed = co_await session.post(session.directory_entry("newOrder"), identifiers.dump());
    if (!placed) co_return placed.error();
    if (placed->status != 201 && placed->status != 200) co_return Error::io("the order: " + problem_words(*placed));
    const auto order_url = placed->header("location");
    const json order = parse_object(placed->body);
    const std::string finalize = text_member(order, "finalize");
    if (!order_url || finalize.empty()) co_return Error::io("the order came without its addresses");

    const json authorizations = order.value("authorizations", json::array());
    // A member of another type is passed on by value unchanged, hence the array test. The limit of
    // 16 bounds the requests an answer can cause; an empty list goes straight to finalizing.
    if (!authorizations.is_array() || authorizations.size() > 16) co_return Error::io("the order's authorizations are unreadable");
    for (const json& url : authorizations) {
        if (!url.is_string()) co_return Error::io("the order's authorizations are unreadable");
        // One at a time, as each puts its challenge on the board under the same domain and takes
        // it down by that name.
        if (Status done = co_await authorize(session, url.get<std::string>(), domain, account, board); !done)
            co_return done.error();
    }

    // Each order gets a new key, apart from the account key. It leaves this function only with the
    // finished chain, so a failed order drops it.
    const PrivateKey key = new_p256_key();
    const json request{{"csr", base64url(certificate_request(*key, domain))}};
    auto finalized = co_await session.post(finalize, request.dump());
    if (!finalized) co_return finalized.error();
    if (finalized->status != 200) co_return Error::io("the finalization: " + problem_words(*finalized));
    auto ready = co_await session.poll(*order_url, "order");
    if (!ready) co_return ready.error();
    if (text_member(*ready, "status") != "valid") co_return Error::io("the order is " + text_member(*ready, "status"));
    const std::string certificate_url = text_member(*ready, "certificate");
    if (certificate_url.empty()) co_return Error::io("the order came without its certificate");

    auto chain = co_await session.post(certificate_url, "");
    if (!chain) co_return chain.error();
    if (chain->status != 200) co_return Error::io("the certificate: " + problem_words(*chain));
    // The chain is handed over as the authority sent it, without being parsed here;
    // Client::present does that before using it.
    co_return IssuedCertificate{.chain_pem = std::move(chain->body), .key_pem = key_to_pem(*key)};
}

}  // namespace quolix::tls
