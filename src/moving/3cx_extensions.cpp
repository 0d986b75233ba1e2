// The extensions of a 3CX configuration: each usable one becomes an extension here with its name,
// password, recording, mail and caller number; everything of it that does not come over is noted.

#include <algorithm>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>
#include <fmt/ranges.h>
#include <nlohmann/json.hpp>

#include "asterisk/endpoint_secrets.hpp"
#include "core/result.hpp"
#include "core/text.hpp"
#include "moving/3cx_access.hpp"
#include "moving/3cx_destinations.hpp"
#include "moving/3cx_sections.hpp"
#include "moving/dial_digits.hpp"
#include "moving/plan.hpp"
#include "moving/xml_ledger.hpp"

namespace quolix::moving {
namespace {

// The extension numbers that had a mailbox and those that had none, in document order.
struct Mailboxes {
    std::vector<std::string> with;
    std::vector<std::string> without;
};

std::string display_name(XmlElement extension) {
    return std::string(trim(fmt::format("{} {}", child_text(extension, "FirstName"), child_text(extension, "LastName"))));
}

// The extension's password as `secret`, or a note why a new one is generated.
void take_password(XmlElement extension, const std::string& number, nlohmann::json& arguments, Plan& plan) {
    const std::string_view password = child_text(extension, "AuthPassword");
    if (password.empty()) {
        plan.skipped.push_back(fmt::format(
            "extension {}: the export carries no password for it, so a new one is generated and the phone needs it", number));
    } else if (!asterisk::is_long_enough_secret(password)) {  // child_text trimmed it, as adding the extension does
        plan.skipped.push_back(fmt::format(
            "extension {}: its password is shorter than eight characters, so a new one is generated and the phone needs it",
            number));
    } else {
        arguments["secret"] = password;
    }
}

void add_facts(XmlElement extension, const std::string& number, const std::string& name, Plan& plan) {
    const bool records = child_text(extension, "RecordCalls") == "True";
    const std::string_view mail = child_text(extension, "EmailAddress");
    const std::string caller =
        caller_digits(child_text(extension, "OutboundCallerID"), fmt::format("extension {}", number), plan);

    std::vector<std::string> facts = {records ? "records every call" : "records no call"};
    nlohmann::json arguments = {
        {"key", number}, {"display_name", name}, {"recording", records ? "all" : "none"}, {"endpoint_caller", caller}};
    if (mail.find('@') != std::string_view::npos) {
        facts.push_back(fmt::format("mail {}", mail));
        arguments["mail"] = mail;
    }
    if (!caller.empty()) facts.push_back(fmt::format("shows {} outside", caller));
    add_step(plan, fmt::format("extension {} {}", number, fmt::join(facts, ", ")), "endpoint.update", std::move(arguments));
}

// Whether the `To` lies in a branch of the profile that was switched off.
bool in_inactive_branch(XmlElement to) {
    for (XmlElement above = to; above; above = above.parent()) {
        const XmlElement parent = above.parent();
        if (is_element_named(above, "Internal") && attribute_value(parent, "InternalInactive") == "true") return true;
        if (is_element_named(above, "OutOfOfficeHours") && attribute_value(parent, "OutOfHoursInactive") == "true") {
            return true;
        }
    }
    return false;
}

// Where one `To` of a profile forwarded, for the note; none when it is not worth naming: the
// phone itself, nothing, or the extension's own mailbox (one without a number is its own).
std::optional<std::string> describe_forward(XmlElement to, const std::string& own_number) {
    const XmlElement holder = to.parent();
    const std::optional<std::string_view> internal = attribute_value(child_element(holder, "Internal"), "DN");
    const std::string_view number = internal ? *internal : child_text(holder, "External");
    const std::string_view type = trim(element_text(to).value_or(""));
    if (type.empty() || type == "None" || type == "MyPhone") return std::nullopt;
    if (type == "External") {
        return number.empty() ? std::string("an outside number it does not name") : fmt::format("the outside number {}", number);
    }
    if (type == "VoiceMail") {
        if (number.empty() || number == own_number) return std::nullopt;
        return fmt::format("the mailbox of {}", number);
    }
    if (number.empty()) return fmt::format("a {} it does not name", destination_word(type));
    return fmt::format("{} {}", destination_word(type), number);
}

// When a profile's `To` applied, from the elements it stands in below the profile: the case of the
// call (not answered, busy, phone not registered, outside the hours) and whose call it was; the
// empty text when it applied to every call.
std::string forward_case(XmlElement to, XmlElement profile) {
    struct Case {
        std::string_view element;
        std::string_view words;
    };
    static constexpr Case cases[] = {
        {"NoAnswer", "when it did not answer"},
        {"Busy", "when it was busy"},
        {"NotRegistered", "when its phone was not registered"},
        {"OutOfOfficeHours", "outside the office hours"},
        {"Internal", "for calls from inside"},
        {"External", "for calls from outside"},
    };
    std::vector<std::string> words;
    for (XmlElement above = to.parent(); above && above != profile; above = above.parent()) {
        const std::string_view name = local_name(above);
        const auto known = std::find_if(std::begin(cases), std::end(cases),
                                        [&](const Case& c) { return c.element == name; });
        if (known != std::end(cases)) {
            words.insert(words.begin(), std::string(known->words));
        } else if (above == to.parent() && name != "Route" && name != "Main" && name != "AvailableRoute" &&
                   name != "AwayRoute") {
            words.insert(words.begin(), fmt::format("in its {} case", name));
        }
    }
    return fmt::format("{}", fmt::join(words, ", "));
}

// The next element after `node` in document order that lies within `top`.
pugi::xml_node next_within(pugi::xml_node node, pugi::xml_node top) {
    if (node.first_child()) return node.first_child();
    for (; node && node != top; node = node.parent()) {
        if (node.next_sibling()) return node.next_sibling();
    }
    return {};
}

// The note on where the active forwarding profile sent calls, in which case of a call, which here
// is the phone, then the extension's own mailbox.
void note_forwarding(XmlElement extension, const std::string& number, const std::string& name, Plan& plan) {
    std::string profile_name(child_text(extension, "CurrentProfile"));
    if (profile_name.empty()) profile_name = "Available";
    const XmlElement profile = profile_named(child_element(extension, "FwdProfiles"), profile_name);
    if (!profile) return;

    // Each place the calls went, with the cases that sent them there.
    std::vector<std::pair<std::string, std::vector<std::string>>> places;
    for (pugi::xml_node node = next_within(profile, profile); node; node = next_within(node, profile)) {
        if (!is_element_named(node, "To") || in_inactive_branch(node)) continue;
        std::optional<std::string> description = describe_forward(node, number);
        if (!description) continue;
        auto place = std::find_if(places.begin(), places.end(), [&](const auto& known) { return known.first == *description; });
        if (place == places.end()) place = places.insert(places.end(), {std::move(*description), {}});
        std::string when = forward_case(node, profile);
        if (when.empty()) when = "for every call";
        if (std::find(place->second.begin(), place->second.end(), when) == place->second.end()) {
            place->second.push_back(std::move(when));
        }
    }
    if (places.empty()) return;
    std::vector<std::string> went;
    for (const auto& [place, cases] : places) went.push_back(fmt::format("{}: {}", fmt::join(cases, " or "), place));
    plan.skipped.push_back(fmt::format(
        "extension {}{} sent calls elsewhere in its {} profile ({}); here an extension rings its phone and then its own "
        "mailbox, so those calls no longer go there",
        number, name.empty() ? std::string() : fmt::format(", {},", name), profile_name, fmt::join(went, "; ")));
}

// Voicemail is on for every extension or none here: on when any had a mailbox, with a note for
// each that had none.
void settle_voicemail(const Mailboxes& mailboxes, Plan& plan) {
    if (mailboxes.with.empty()) return;
    add_step(plan, "voicemail on, if it is not already", "voicemail.toggle", {{"voicemail", "all"}});
    for (const std::string& number : mailboxes.without) {
        plan.skipped.push_back(fmt::format(
            "extension {} had no mailbox; here voicemail is on for every extension or none, and {} had one", number,
            fmt::join(mailboxes.with, ", ")));
    }
}

}  // namespace

void read_3cx_extensions(const TenantContext& context, Plan& plan) {
    bool ids_noted = false;
    Mailboxes mailboxes;
    for (XmlElement extension : dn_children(context.tenant, "Extension")) {
        const std::string number(child_text(extension, "Number"));
        const std::string name = display_name(extension);
        if (!is_ascii_digits(number)) {
            plan.skipped.push_back(fmt::format("extension {} is not digits and was not carried over", debug_quote(number)));
            account_for(extension);
            continue;
        }
        if (child_text(extension, "Enabled") != "True") {
            plan.skipped.push_back(name.empty()
                                       ? fmt::format("extension {} was switched off and was not carried over", number)
                                       : fmt::format("extension {}, {}, was switched off and was not carried over",
                                                     number, name));
            account_for(extension);
            continue;
        }
        // The note on the phones' IDs speaks for every extension's.
        account_for(child_element(extension, "AuthID"));
        if (!ids_noted) {
            plan.skipped.push_back(
                "the phones registered with 3CX under an ID of their own (AuthID); here the username is the extension, so "
                "every phone is pointed at the new machine with its extension as the username and the password it had");
            ids_noted = true;
        }

        nlohmann::json arguments = {{"extension", number}, {"display_name", name}};
        take_password(extension, number, arguments, plan);
        add_step(plan, thing_called("extension", number, name), "endpoint.add", std::move(arguments));
        add_facts(extension, number, name, plan);
        (child_text(extension, "VMEnabled") == "True" ? mailboxes.with : mailboxes.without).push_back(number);
        note_own_routes(extension, fmt::format("extension {}", number), plan);
        note_forwarding(extension, number, name, plan);
        // An extension here rings its phone and then its mailbox, whatever profile it would switch
        // to: the profiles that were not in use forwarded nothing when the backup was made.
        account_for(child_element(extension, "FwdProfiles"));
    }
    settle_voicemail(mailboxes, plan);
}

}  // namespace quolix::moving
