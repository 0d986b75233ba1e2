#pragma once
// The seam through which the screens start HTTPS for a host name while the service runs. The
// service installs its real starter in its shared state at start-up; tests hand in a fake.

#include <string>

#include "core/language.hpp"
#include "core/result.hpp"
#include "core/runtime.hpp"

namespace quolix {

class HttpsStarter {
public:
    virtual ~HttpsStarter() = default;

    // Starts serving HTTPS for `domain` (already a host name) on the finished router, with a
    // certificate ordered for it, and sets the state's `https_status` to the name. Gives nothing
    // when it started, else the refusal sentence in `language`; a refusal starts and changes
    // nothing.
    virtual Task<Status> start_https(std::string domain, Language language) = 0;
};

}  // namespace quolix
