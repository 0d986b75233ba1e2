#pragma once
// A stand-in for a SIP provider on 127.0.0.1 (UDP): the registrar a trunk registers with and
// the far end its calls out reach. A trunk's REGISTER and INVITE are challenged with a digest
// and taken only with the trunk's user and secret; each nonce is good for one request, as a
// provider's runs out. An authorised REGISTER is answered 200 and its contact kept, an authorised
// INVITE is answered "486 Busy Here" (or what the case asked for, a customer who picks up too) and
// kept. Anybody else's
// REGISTER (a phone of the provider's own) is taken without a challenge. OPTIONS are answered.

#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace quolix::testing::real {

// One request the provider took, as it arrived.
struct SipRequest {
    std::string method;
    std::string uri;  // the request line's URI
    std::string text;  // the whole message
    std::string authorised_user;  // the digest's user when it was checked, else empty

    // The value of the first header of that name (case-insensitive), or empty.
    std::string header(const std::string& name) const;
};

// The status for answer_invites_with that answers a call as a customer who picks up.
inline constexpr const char* picks_up = "200 OK";

class Provider {
public:
    Provider(std::string user, std::string secret);
    ~Provider();
    Provider(const Provider&) = delete;
    Provider& operator=(const Provider&) = delete;

    std::uint16_t port() const { return port_; }
    // The requests taken so far (authorised REGISTERs and INVITEs, every other REGISTER).
    std::vector<SipRequest> taken() const;
    // Waits until a request of `method` whose text holds `needle` was taken; the first one.
    std::optional<SipRequest> wait_for(const std::string& method, const std::string& needle = "") const;
    // The status line later authorised INVITEs are answered with, such as "503 Service Unavailable";
    // `picks_up` answers them as a customer who picks up.
    void answer_invites_with(std::string status);

private:
    void serve();
    void answer(const std::string& message, const void* from, unsigned from_length);
    std::string user_;
    std::string secret_;
    std::set<std::string> open_nonces_;  // given in a challenge and not yet answered
    int nonces_ = 0;
    int fd_ = -1;
    std::uint16_t port_ = 0;
    std::atomic<bool> stop_{false};
    mutable std::mutex mutex_;
    std::vector<SipRequest> taken_;
    std::string invite_status_ = "486 Busy Here";
    std::thread thread_;
};

}  // namespace quolix::testing::real
