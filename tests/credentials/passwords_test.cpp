#include "credentials/passwords.hpp"

#include <gtest/gtest.h>

#include <unistd.h>

#include <fstream>
#include <optional>
#include <regex>
#include <vector>

#include <argon2.h>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>

#include "support/run_task.hpp"

namespace quolix {
namespace {

using testing::run_task;

const std::regex current_form(R"(\$argon2id\$v=19\$m=19456,t=2,p=1\$[A-Za-z0-9+/]{22}\$[A-Za-z0-9+/]{43})");

std::string must_hash(std::string_view password) {
    Result<std::string> hash = hash_password(password);
    EXPECT_TRUE(hash) << hash.error().text();
    return hash ? *hash : std::string();
}

// A PHC string with costs other than today's, as an older build or another tool wrote it.
std::string hash_with(argon2_type type, std::uint32_t passes, std::uint32_t memory_kib, std::uint32_t lanes,
                      std::string_view password) {
    const std::string salt = "sixteen byte slt";
    std::string encoded(argon2_encodedlen(passes, memory_kib, lanes, salt.size(), 32, type), '\0');
    int status = argon2_hash(passes, memory_kib, lanes, password.data(), password.size(), salt.data(), salt.size(),
                             nullptr, 32, encoded.data(), encoded.size(), type, ARGON2_VERSION_13);
    EXPECT_EQ(status, ARGON2_OK);
    return encoded.c_str();
}

TEST(Passwords, HashIsArgon2idWithTheFixedCostsAndAFreshSalt) {
    const std::string first = must_hash("correct horse battery");
    const std::string second = must_hash("correct horse battery");
    EXPECT_TRUE(std::regex_match(first, current_form)) << first;
    EXPECT_TRUE(std::regex_match(second, current_form)) << second;
    EXPECT_NE(first, second) << "each hash has its own salt";
    EXPECT_TRUE(verify_password(first, "correct horse battery"));
    EXPECT_TRUE(verify_password(second, "correct horse battery"));
}

// The bytes this process has mapped, from its own /proc entry.
std::size_t mapped_bytes() {
    std::ifstream statm("/proc/self/statm");
    std::size_t pages = 0;
    statm >> pages;
    return pages * static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
}

TEST(Passwords, EachHashGivesItsWorkingMemoryBack) {
    static_cast<void>(must_hash("warm up"));
    const std::size_t before = mapped_bytes();
    for (int i = 0; i < 12; ++i) static_cast<void>(must_hash("correct horse battery"));
    // One hash's 19 MiB kept would show; twelve of them would show twelve times.
    EXPECT_LT(mapped_bytes(), before + std::size_t{password_costs.memory_kib} * 1024 / 2);
}

TEST(Passwords, VerifyAcceptsOnlyTheRightPasswordAgainstAReadableHash) {
    const std::string password = "correct horse battery";
    const std::string stored = must_hash(password);
    std::string with_nul = stored;
    with_nul.insert(with_nul.size() - 3, 1, '\0');
    struct Case {
        const char* name;
        std::string phc;
        std::string password;
        bool want;
    } cases[] = {
        {"right password", stored, password, true},
        {"wrong password", stored, "correct horse batterz", false},
        {"trailing blank is another password", stored, password + " ", false},
        {"letter case counts", stored, "Correct horse battery", false},
        {"empty password", stored, "", false},
        {"empty stored text", "", password, false},
        {"another format", "$2b$12$R9h/cIPz0gi.URNNX3kh2OPST9/PgBkqquzi.Ss7KIUgO2t0jWMUW", password, false},
        {"argon2id with a broken hash field", stored.substr(0, stored.size() - 5), password, false},
        {"a NUL inside the stored text", with_nul, password, false},
        {"older costs still check", hash_with(Argon2_id, 1, 1024, 2, password), password, true},
        {"older costs, wrong password", hash_with(Argon2_id, 1, 1024, 2, password), "nope", false},
        {"argon2i string checks as argon2i", hash_with(Argon2_i, 3, 4096, 1, password), password, true},
        {"argon2d string checks as argon2d", hash_with(Argon2_d, 1, 1024, 1, password), password, true},
        {"the empty password hashed", must_hash(""), "", true},
    };
    for (const auto& c : cases) EXPECT_EQ(verify_password(c.phc, c.password), c.want) << c.name;
}

TEST(Passwords, LimitedChecksGiveTheSameAnswersWhenMoreRunThanThereArePermits) {
    const std::string stored = must_hash("correct horse battery");
    struct Attempt {
        std::string phc;
        std::string password;
        bool want;
    };
    const std::vector<Attempt> attempts = {
        {stored, "correct horse battery", true}, {stored, "wrong", false},
        {stored, "correct horse battery", true}, {"", "", false},
        {stored, "correct horse battery", true}, {"not a hash", "correct horse battery", false},
    };
    ASSERT_GT(attempts.size(), hash_permit_count);
    std::vector<std::optional<bool>> answers(attempts.size());
    run_task([&]() -> Task<> {
        auto executor = co_await boost::asio::this_coro::executor;
        for (std::size_t i = 0; i < attempts.size(); ++i) {
            boost::asio::co_spawn(executor, verify_password_limited(attempts[i].phc, attempts[i].password),
                                  [&answers, i](std::exception_ptr, bool matched) { answers[i] = matched; });
        }
        co_return;
    });
    for (std::size_t i = 0; i < attempts.size(); ++i) EXPECT_EQ(answers[i], attempts[i].want) << i;
}

TEST(Passwords, ACheckWaitsForOneOfTheFourHashPermits) {
    const std::string stored = must_hash("correct horse battery");
    EXPECT_EQ(&hash_permits(), &hash_permits()) << "one semaphore for the process";

    // The coroutines run on this thread only, so whatever is ready has run when poll returns.
    boost::asio::io_context context;
    std::vector<Semaphore::Permit> held;
    for (std::size_t i = 0; i < hash_permit_count + 1; ++i) {
        boost::asio::co_spawn(
            context, [&]() -> Task<> { held.push_back(co_await hash_permits().acquire()); }, boost::asio::detached);
    }
    context.poll();
    ASSERT_EQ(held.size(), hash_permit_count) << "the fifth taker waits";

    std::optional<bool> answer;
    boost::asio::co_spawn(context, verify_password_limited(stored, "correct horse battery"),
                          [&answer](std::exception_ptr, bool matched) { answer = matched; });
    context.poll();
    wait_for_blocking_work();
    context.poll();
    EXPECT_FALSE(answer.has_value()) << "no check runs while every permit is held";

    held.clear();
    context.restart();
    context.run();
    EXPECT_EQ(answer, true);
    EXPECT_EQ(held.size(), 1u) << "the fifth taker got in too";
    held.clear();
}

}  // namespace
}  // namespace quolix
