#include "asterisk/taken_up.hpp"

#include <algorithm>
#include <memory>
#include <stdexcept>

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
    void add(std::string_view piece) {
        const std::string length = std::to_string(piece.size()) + ":";
        if (EVP_DigestUpdate(context_.get(), length.data(), length.size()) != 1 ||
            EVP_DigestUpdate(context_.get(), piece.data(), piece.size()) != 1) {
            throw std::runtime_error("SHA-256 failed");
        }
    }
    std::string finish() {
        std::string out(EVP_MAX_MD_SIZE, '\0');
        unsigned int length = 0;
        if (EVP_DigestFinal_ex(context_.get(), reinterpret_cast<unsigned char*>(out.data()), &length) != 1) {
            throw std::runtime_error("SHA-256 failed");
        }
        out.resize(length);
        return out;
    }

private:
    std::unique_ptr<EVP_MD_CTX, void (*)(EVP_MD_CTX*)> context_;
};

}  // namespace

const std::vector<ReloadedModule>& reloaded_modules() {
    static const std::vector<ReloadedModule> modules = {
        {.name = "pbx_config", .files = {"extensions.conf"}},
        {.name = "app_voicemail", .files = {"voicemail.conf"}},
        {.name = "res_pjsip", .files = {"pjsip.conf", "sorcery.conf"}, .follows_extensions = true},
    };
    return modules;
}

std::vector<std::string> modules_reading(std::span<const std::string> file_names) {
    std::vector<std::string> out;
    for (const auto& module : reloaded_modules()) {
        const bool reads = std::any_of(module.files.begin(), module.files.end(), [&](std::string_view file) {
            return std::find(file_names.begin(), file_names.end(), file) != file_names.end();
        });
        if (reads) out.emplace_back(module.name);
    }
    return out;
}

ModuleDigests digest_modules(std::span<const ConfigFile> files, std::span<const DialEndpoint> endpoints) {
    ModuleDigests out;
    for (const auto& module : reloaded_modules()) {
        Digest digest;
        for (std::string_view name : module.files) {
            auto file = std::find_if(files.begin(), files.end(), [&](const ConfigFile& f) { return f.name == name; });
            // A file the rendering lacks digests apart from an empty one.
            digest.add(file == files.end() ? std::string_view("-") : std::string_view("+"));
            if (file != files.end()) digest.add(file->text);
        }
        if (module.follows_extensions) {
            for (const auto& endpoint : endpoints) digest.add(endpoint.extension);
        }
        out.emplace(std::string(module.name), digest.finish());
    }
    return out;
}

std::vector<std::string> TakenUp::stale(const ModuleDigests& rendered) const {
    std::lock_guard lock(mutex_);
    std::vector<std::string> out;
    for (const auto& module : reloaded_modules()) {
        auto wanted = rendered.find(module.name);
        auto taken = taken_.find(module.name);
        if (wanted == rendered.end() || taken == taken_.end() || taken->second != wanted->second) {
            out.emplace_back(module.name);
        }
    }
    return out;
}

void TakenUp::forget(std::string_view module) {
    std::lock_guard lock(mutex_);
    if (auto found = taken_.find(module); found != taken_.end()) taken_.erase(found);
}

void TakenUp::took(std::string_view module, std::string digest) {
    std::lock_guard lock(mutex_);
    taken_.insert_or_assign(std::string(module), std::move(digest));
}

}  // namespace quolix::asterisk
