#include "credentials/passwords.hpp"

#include <sys/mman.h>
#include <sys/random.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <exception>
#include <memory>
#include <optional>
#include <span>

#include <argon2.h>
#include <boost/asio/as_tuple.hpp>
#include <boost/asio/experimental/concurrent_channel.hpp>
#include <boost/asio/this_coro.hpp>
#include <fmt/format.h>

#include "core/base64.hpp"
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

// PHC strings write their salt and hash in base64 without the padding.
std::string phc_base64(std::span<const unsigned char> bytes) {
    std::string text = encode_base64(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    while (!text.empty() && text.back() == '=') text.pop_back();
    return text;
}

// A hash's working memory (19 MiB) is mapped for that hash alone and given back after it. It is
// asked for in huge pages where the system gives them on asking: in small pages, the first touch
// of each of its 4,864 pages is a fault of its own, and on a busy virtual machine those faults
// cost several times the hash's own work. The block starts on a huge page's bound so that the
// system can back all of it so.
constexpr std::size_t huge_page_bytes = std::size_t{2} << 20;

std::size_t whole_pages(std::size_t bytes) {
    const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    return (bytes + page - 1) / page * page;
}

int map_working_memory(std::uint8_t** memory, std::size_t bytes) {
    const std::size_t length = whole_pages(bytes);
    const std::size_t mapped_length = length + huge_page_bytes;
    void* mapped = ::mmap(nullptr, mapped_length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED) return ARGON2_MEMORY_ALLOCATION_ERROR;
    const auto start = reinterpret_cast<std::uintptr_t>(mapped);
    const std::uintptr_t aligned = (start + huge_page_bytes - 1) & ~(huge_page_bytes - 1);
    // What lies before and after the aligned block is given back at once.
    if (aligned > start) ::munmap(mapped, aligned - start);
    const std::size_t tail = start + mapped_length - (aligned + length);
    if (tail > 0) ::munmap(reinterpret_cast<void*>(aligned + length), tail);
    *memory = reinterpret_cast<std::uint8_t*>(aligned);
    // Without huge pages on asking, the block is used as it is.
    (void)::madvise(*memory, length, MADV_HUGEPAGE);
    return ARGON2_OK;
}

void unmap_working_memory(std::uint8_t* memory, std::size_t bytes) { ::munmap(memory, whole_pages(bytes)); }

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
    std::array<unsigned char, password_costs.hash_bytes> hash{};

    argon2_context context{};
    context.out = hash.data();
    context.outlen = static_cast<std::uint32_t>(hash.size());
    // libargon2 reads the password through a non-const pointer but does not write it unless asked to.
    context.pwd = reinterpret_cast<std::uint8_t*>(const_cast<char*>(password.data()));
    context.pwdlen = static_cast<std::uint32_t>(password.size());
    context.salt = salt.data();
    context.saltlen = static_cast<std::uint32_t>(salt.size());
    context.t_cost = password_costs.passes;
    context.m_cost = password_costs.memory_kib;
    context.lanes = password_costs.lanes;
    context.threads = password_costs.lanes;
    context.version = ARGON2_VERSION_13;
    context.allocate_cbk = map_working_memory;
    context.free_cbk = unmap_working_memory;
    context.flags = ARGON2_DEFAULT_FLAGS;
    if (int status = argon2_ctx(&context, Argon2_id); status != ARGON2_OK) {
        return Error::sentence(fmt::format("could not hash the password: {}", argon2_error_message(status)));
    }
    return fmt::format("$argon2id$v={}$m={},t={},p={}${}${}", static_cast<unsigned>(ARGON2_VERSION_13),
                       password_costs.memory_kib, password_costs.passes, password_costs.lanes, phc_base64(salt),
                       phc_base64(hash));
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
