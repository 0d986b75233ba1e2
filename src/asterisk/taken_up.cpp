/*
 * Records, by one SHA-256 digest per module, which rendered files Asterisk has loaded, and tells
 * which modules still need a reload. digest_modules condenses a rendering; stale and unfollowed
 * compare it with the record, while forget, took and follow change the record. A module is
 * forgotten before its files change and recorded with took once its reload is confirmed, so a
 * failure in between leaves it stale. One mutex guards the digests and the followed extensions
 * together, and to_text and take_text carry both from one run to the next.
 */
#include "asterisk/taken_up.hpp"

#include <algorithm>
#include <memory>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include <openssl/evp.h>

namespace quolix::asterisk {
namespace {

// SHA-256 over several pieces, each preceded by its length so that no two sets of pieces give the
// same stream.
class Digest {
public:
    Digest() : context_(EVP_MD_CTX_new(), EVP_MD_CTX_free) {
        if (!context_ || EVP_DigestInit_ex(context_.get(), EVP_sha256(), nullptr) != 1) {
            throw std::runtime_error("SHA-256 is not available");
        }
    }
    // The pieces "ab" and "c" are hashed as "2:ab1:c", while "a" and "bc" give "1:a2:bc".
    void add(std::string_view piece) {
        const std::string length = std::to_string(piece.size()) + ":";
        if (EVP_DigestUpdate(context_.get(), length.data(), length.size()) != 1 ||
            EVP_DigestUpdate(context_.get(), piece.data(), piece.size()) != 1) {
            throw std::runtime_error("SHA-256 failed");
        }
    }
    // The digest in lower-case hexadecimal, as it is kept between runs.
    std::string finish() {
        // Room for the longest digest OpenSSL has; SHA-256 fills 32 bytes of it, which makes 64
        // characters.
        unsigned char bytes[EVP_MAX_MD_SIZE];
        unsigned int length = 0;
        if (EVP_DigestFinal_ex(context_.get(), bytes, &length) != 1) throw std::runtime_error("SHA-256 failed");
        static constexpr char digits[] = "0123456789abcdef";
        std::string out;
        for (unsigned int i = 0; i < length; ++i) {
            out += digits[bytes[i] >> 4];
            out += digits[bytes[i] & 0x0f];
        }
        return out;
    }

private:
    std::unique_ptr<EVP_MD_CTX, void (*)(EVP_MD_CTX*)> context_;
};

bool follows_extensions(std::string_view module);

}  // namespace

// Built once, on the first call. The order of this list is the order in which modules_reading and
// stale name modules.
const std::vector<ReloadedModule>& reloaded_modules() {
    static const std::vector<ReloadedModule> modules = {
        {.name = "pbx_config", .files = {"extensions.conf"}},
        {.name = "app_voicemail", .files = {"voicemail.conf"}},
        {.name = "res_pjsip", .files = {"pjsip.conf", "sorcery.conf"}, .follows_extensions = true},
    };
    return modules;
}

namespace {

bool follows_extensions(std::string_view module) {
    return std::any_of(reloaded_modules().begin(), reloaded_modules().end(),
                       [&](const ReloadedModule& m) { return m.name == module && m.follows_extensions; });
}

}  // namespace

std::vector<std::string> modules_reading(std::span<const std::string> file_names) {
    std::vector<std::string> out;
    for (const auto& module : reloaded_modules()) {
        // One file is enough: "sorcery.conf" alone names res_pjsip.
        const bool reads = std::any_of(module.files.begin(), module.files.end(), [&](std::string_view file) {
            return std::find(file_names.begin(), file_names.end(), file) != file_names.end();
        });
        if (reads) out.emplace_back(module.name);
    }
    return out;
}

RenderedModules digest_modules(std::span<const ConfigFile> files, std::span<const DialEndpoint> endpoints) {
    RenderedModules out;
    for (const auto& module : reloaded_modules()) {
        Digest digest;
        // Goes by the module's own list of files, so the order of the rendered files does not
        // change the digest.
        for (std::string_view name : module.files) {
            auto file = std::find_if(files.begin(), files.end(), [&](const ConfigFile& f) { return f.name == name; });
            // A file the rendering lacks digests apart from an empty one.
            digest.add(file == files.end() ? std::string_view("-") : std::string_view("+"));
            if (file != files.end()) digest.add(file->text);
        }
        out.digests.emplace(std::string(module.name), digest.finish());
    }
    out.extensions.reserve(endpoints.size());
    for (const auto& endpoint : endpoints) out.extensions.push_back(endpoint.extension);
    return out;
}

// A module missing from the rendering or from the record counts as stale, so after a start with
// nothing kept every module is reloaded.
std::vector<std::string> TakenUp::stale(const RenderedModules& rendered) const {
    std::lock_guard lock(mutex_);
    std::vector<std::string> out;
    for (const auto& module : reloaded_modules()) {
        auto wanted = rendered.digests.find(module.name);
        auto taken = taken_.find(module.name);
        if (wanted == rendered.digests.end() || taken == taken_.end() || taken->second != wanted->second) {
            out.emplace_back(module.name);
        }
    }
    return out;
}

std::vector<std::string> TakenUp::unfollowed(const RenderedModules& rendered) const {
    std::lock_guard lock(mutex_);
    std::vector<std::string> out;
    for (const auto& extension : rendered.extensions) {
        if (!followed_.contains(extension)) out.push_back(extension);
    }
    return out;
}

void TakenUp::forget(std::string_view module) {
    std::lock_guard lock(mutex_);
    // Found first and erased by iterator, because the map can look up a string_view without making
    // a string, while erasing by such a key needs C++23.
    if (auto found = taken_.find(module); found != taken_.end()) taken_.erase(found);
    // Which endpoints the module follows is as unknown as its files now, so unfollowed names every
    // extension until took or follow records them again.
    if (follows_extensions(module)) followed_.clear();
}

void TakenUp::took(std::string_view module, const RenderedModules& rendered) {
    auto digest = rendered.digests.find(module);
    // Without a digest there is nothing to record, and what was known of the module stays.
    if (digest == rendered.digests.end()) return;
    std::lock_guard lock(mutex_);
    taken_.insert_or_assign(std::string(module), digest->second);
    // Replaced, not merged: with 10 and 11 followed and 11 and 12 rendered, 11 and 12 remain.
    if (follows_extensions(module)) followed_ = {rendered.extensions.begin(), rendered.extensions.end()};
}

// Only adds to the set, and an extension already followed changes nothing; the module's digest is
// left alone.
void TakenUp::follow(std::span<const std::string> extensions) {
    std::lock_guard lock(mutex_);
    followed_.insert(extensions.begin(), extensions.end());
}

std::string TakenUp::to_text() const {
    std::lock_guard lock(mutex_);
    nlohmann::json modules = nlohmann::json::object();
    for (const auto& [module, digest] : taken_) modules[module] = digest;
    return nlohmann::json{{"modules", std::move(modules)}, {"followed", followed_}}.dump();
}

void TakenUp::take_text(std::string_view text) {
    ModuleDigests taken;
    std::set<std::string, std::less<>> followed;
    // With exceptions switched off, a broken text parses to a discarded value, which is no object,
    // so both sets stay empty.
    const nlohmann::json kept = nlohmann::json::parse(text, nullptr, false);
    // Each key is checked before it is read, since [] on a const JSON object must not be given a
    // missing key.
    if (kept.is_object() && kept.contains("modules") && kept["modules"].is_object() && kept.contains("followed") &&
        kept["followed"].is_array()) {
        for (const auto& [module, digest] : kept["modules"].items()) {
            if (digest.is_string()) taken.emplace(module, digest.get<std::string>());
        }
        for (const auto& extension : kept["followed"]) {
            if (extension.is_string()) followed.insert(extension.get<std::string>());
        }
    }
    // Locked only once the text is parsed, so other threads wait just for the two moves. What was
    // known before is replaced, even by nothing.
    std::lock_guard lock(mutex_);
    taken_ = std::move(taken);
    followed_ = std::move(followed);
}

}  // namespace quolix::asterisk
