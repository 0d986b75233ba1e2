#pragma once
// One piece of work that many callers may ask for at once and that is worth doing only once per
// wave of asks, such as making the stored routing live. A caller always gets the outcome of a
// run that began after it asked; callers who ask while a run is going share the one next run,
// so a burst of asks costs two runs instead of one each, and nobody waits behind a queue of them.

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "core/runtime.hpp"

namespace quolix {

class SharedRuns {
public:
    // One run: nothing when it worked, else the reason.
    using Work = std::function<Task<std::optional<std::string>>()>;

    SharedRuns();
    ~SharedRuns();
    SharedRuns(const SharedRuns&) = delete;
    SharedRuns& operator=(const SharedRuns&) = delete;

    // Waits for a run that begins after this call and gives its outcome. The run does the work of
    // the first caller who asked for it; a run that throws gives the exception's text.
    Task<std::optional<std::string>> run(Work work);

    // The rounds of asks, shared with the task that runs them; known only to the source.
    struct Rounds;

private:
    std::shared_ptr<Rounds> rounds_;
};

}  // namespace quolix
