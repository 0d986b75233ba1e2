#include "asterisk/endpoint_secrets.hpp"

#include "asterisk/code_points.hpp"

namespace quolix::asterisk {

bool is_long_enough_secret(std::string_view trimmed_secret) {
    return code_points(trimmed_secret).size() >= least_secret_characters;
}

}  // namespace quolix::asterisk
