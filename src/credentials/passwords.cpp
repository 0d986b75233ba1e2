#include "credentials/passwords.hpp"

#include <sys/random.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <exception>
#include <memory>
#include <optional>

#include <argon2.h>
#include <boost/asio/as_tuple.hpp>
#include <boost/asio/experimental/concurrent_channel.hpp>
#include <boost/asio/this_coro.hpp>
#include <fmt/format.h>

#include "credentials/tokens.hpp"

namespace quolix {
namespace {

using CheckAnswer = boost::asio::experimental::concurrent_channel<void(boost::system::error_code, bool)>;

// Fills `bytes` from the operating system's random source.
Status read_os_random(std::span<unsigned char> bytes) {
    std::size_t filled = 0;
    while (filled < bytes.size()) {
        ssize_t got = ::getrandom(bytes.data() + filled, bytes.size() - filled, 0);
        if (got < 0) {
            if (errno == EINTR) continue;
            return Error::io(fmt::format("could not read the random source: {}", std::strerror(errno)));
        }
        filled += static_cast<std::size_t>(got);
    }
    return Ok{};
}

// The Argon2 variant a PHC string names, or nothing when it names none.
std::optional<argon2_type> phc_type(std::string_view phc) {
    if (phc.starts_with("$argon2id$")) return Argon2_id;
    if (phc.starts_with("$argon2i$")) return Argon2_i;
    if (phc.starts_with("$argon2d$")) return Argon2_d;
    return std::nullopt;
}

Semaphore& make_hash_permits() {
    // The blocking pool lives as long as the process, so its executor outlives every waiter.
    static Semaphore permits(blocking_pool().get_executor(), hash_permit_count);
    return permits;
}

Task<bool> check_with_permit(std::string phc, std::string password, Semaphore& permits) {
    Semaphore::Permit permit = co_await permits.acquire();
    co_return co_await run_blocking([&] { return verify_password(phc, password); });
}

}  // namespace

Result<std::string> hash_password(std::string_view password) {
    std::array<unsigned char, password_costs.salt_bytes> salt{};
    if (auto read = read_os_random(salt); !read) return read.error();

    const std::size_t length = argon2_encodedlen(password_costs.passes, password_costs.memory_kib,
                                                 password_costs.lanes, password_costs.salt_bytes,
                                                 password_costs.hash_bytes, Argon2_id);
    std::string encoded(length, '\0');
    int status = argon2_hash(password_costs.passes, password_costs.memory_kib, password_costs.lanes,
                             password.empty() ? "" : password.data(), password.size(), salt.data(), salt.size(),
                             nullptr, password_costs.hash_bytes, encoded.data(), encoded.size(), Argon2_id,
                             ARGON2_VERSION_13);
    if (status != ARGON2_OK) {
        return Error::sentence(fmt::format("could not hash the password: {}", argon2_error_message(status)));
    }
    encoded.resize(std::strlen(encoded.c_str()));
    return encoded;
}

bool verify_password(std::string_view phc, std::string_view password) {
    auto type = phc_type(phc);
    // A stored text with a NUL inside is no PHC string; libargon2 would read only its front.
    if (!type || phc.find('\0') != std::string_view::npos) return false;
    const std::string stored(phc);
    return argon2_verify(stored.c_str(), password.empty() ? "" : password.data(), password.size(), *type) ==
           ARGON2_OK;
}

Semaphore& hash_permits() { return make_hash_permits(); }

Semaphore& check_places() {
    static Semaphore places(blocking_pool().get_executor(), check_place_count);
    return places;
}

Task<bool> verify_password_limited(std::string phc, std::string password, Semaphore& permits) {
    auto executor = co_await boost::asio::this_coro::executor;
    // The check reports through a channel of its own rather than by resuming this coroutine, so
    // that it runs to its end when this coroutine is dropped.
    auto answer = std::make_shared<CheckAnswer>(executor, 1);
    boost::asio::co_spawn(executor, check_with_permit(std::move(phc), std::move(password), permits),
                          [answer](std::exception_ptr failed, bool matched) {
                              answer->try_send(boost::system::error_code{}, !failed && matched);
                          });
    auto [error, matched] = co_await answer->async_receive(boost::asio::as_tuple(boost::asio::use_awaitable));
    co_return !error && matched;
}

const std::string& dummy_hash() {
    static const std::string hash = [] {
        Result<std::string> made = hash_password(generate_token());
        return made ? std::move(made).value() : std::string();
    }();
    return hash;
}

}  // namespace quolix
