#include "settings/cconfig.hpp"

#include "common/utf8.hpp"
#include "settings/config.hpp"

namespace cconfig {

void cchange_language(const std::string& language) {
    // Only a whole and sound file is rewritten: read and parse it all first.
    std::string text = config::read_settings_file();
    std::string bytes = config::decode_config(text, config::settings_passphrase());
    common::require_utf8(bytes);
    config::parse_config(bytes);
    config::write_settings_file(config::encode_config(config::build_config(language), config::settings_passphrase()));
}

}  // namespace cconfig
