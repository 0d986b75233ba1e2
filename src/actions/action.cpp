#include "actions/action.hpp"

#include "core/text.hpp"

namespace quolix {
namespace {

const nlohmann::json null_value;
const nlohmann::json no_arguments = nlohmann::json::object();

// The request's arguments object, or none.
const nlohmann::json* arguments_of(const nlohmann::json& request) {
    if (!request.is_object()) return nullptr;
    auto found = request.find("arguments");
    return found != request.end() && found->is_object() ? &*found : nullptr;
}

}  // namespace

std::string action_name(const nlohmann::json& request) {
    if (!request.is_object()) return {};
    auto found = request.find("action");
    if (found == request.end() || !found->is_string()) return {};
    return found->get<std::string>();
}

Arguments::Arguments(const nlohmann::json& request) : arguments_(arguments_of(request)) {
    if (arguments_ == nullptr) arguments_ = &no_arguments;
}

Arguments::Arguments(nlohmann::json&& request) : arguments_(&no_arguments) {
    if (arguments_of(request) == nullptr) return;
    owned_ = std::move(request.at("arguments"));
    arguments_ = &owned_;
}

const nlohmann::json& Arguments::raw(std::string_view name) const {
    auto found = arguments_->find(std::string(name));
    return found == arguments_->end() ? null_value : *found;
}

std::string Arguments::untrimmed(std::string_view name) const {
    const auto& value = raw(name);
    return value.is_string() ? value.get<std::string>() : std::string();
}

namespace {

// The text as a sentence of its own: a full stop after it unless it ends in one, or in a question
// or exclamation mark. A done sentence may end in what it quotes (a pause reason), and a reason
// is often an error text without a stop; what follows them must not run on from their last word.
std::string as_sentence(std::string text) {
    while (!text.empty() && (text.back() == ' ' || text.back() == '\n')) text.pop_back();
    if (!text.empty() && !ends_with(text, ".") && !ends_with(text, "?") && !ends_with(text, "!") &&
        !ends_with(text, "…")) {
        text += '.';
    }
    return text;
}

}  // namespace

std::string stored_but(Language language, std::string_view english, const std::string& done, const std::string& why) {
    return as_sentence(fill(fill(translate(language, english), {{"done", as_sentence(done)}}), {{"why", why}}));
}

ActionOutcome unchanged(ActionOutcome outcome) {
    outcome.unchanged = true;
    return outcome;
}

std::optional<ActionOutcome> ActionContext::refuse_two_names(std::string_view own, std::string_view form,
                                                             bool own_given) const {
    if (request.from == PressFrom::screen || !own_given || !args.raw(form).is_string()) return std::nullopt;
    if (args.text(own) == args.text(form)) return std::nullopt;
    return refuse("{own} and {form} are two names of one thing, and they say different things here: send one of them.",
                  {{"own", own}, {"form", form}});
}

std::string argument_text(std::string_view sent) { return std::string(trim(sent)); }

std::string Arguments::text(std::string_view name) const { return argument_text(untrimmed(name)); }

bool Arguments::yes(std::string_view name) const {
    const auto& value = raw(name);
    return value.is_string() && value.get_ref<const std::string&>() == "yes";
}

}  // namespace quolix
