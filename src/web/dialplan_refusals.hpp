#pragma once
// Why a call back from the dial plan was refused, said in the service's log. Each refused call back
// leaves a feature unanswered in a running call (a wake-up, a caller's name, a recording asked for),
// and the caller hears nothing of it: the log is where whoever runs the machine finds the cause.
// A dial plan and a service of different releases, or of different secrets, is the usual one.

#include <chrono>
#include <mutex>
#include <string>
#include <string_view>

namespace quolix::web {

enum class DialplanRefusal {
    wrong_secret,        // the dial plan's login with another secret than this service's
    unknown_login,       // an Authorization this release does not read as the dial plan's login
    no_login,            // no login, though a dial plan that logs in was made live here
    wrong_older_secret,  // an earlier dial plan's header or query with another secret
    no_secret,           // no login and no secret at all
};

// How an Authorization header stands to the dial plan's login.
enum class DialplanLogin { ours, wrong_secret, unknown };
DialplanLogin check_dialplan_login(std::string_view authorization, std::string_view secret);

// The WARNING line for one refusal, with what to do about it.
std::string describe_dialplan_refusal(DialplanRefusal refusal);

// Says each cause at most once a minute, so that a dial plan refused on every call writes a line a
// minute and not one a call.
class DialplanRefusalLog {
public:
    explicit DialplanRefusalLog(std::chrono::steady_clock::duration quiet = std::chrono::minutes(1)) : quiet_(quiet) {}

    // Writes the cause's WARNING line to standard error unless it was written within the quiet time.
    void say(DialplanRefusal refusal);

private:
    static constexpr std::size_t causes = 5;
    std::chrono::steady_clock::duration quiet_;
    std::mutex mutex_;
    std::chrono::steady_clock::time_point said_[causes]{};
    bool ever_[causes]{};
};

}  // namespace quolix::web
