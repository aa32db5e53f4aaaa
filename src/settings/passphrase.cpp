#include "settings/config.hpp"

// Defined by the build (see the cache variable VELQORIN_SETTINGS_PASSPHRASE), so that
// the value lives in one place and in no source file.
#ifndef VELQORIN_SETTINGS_PASSPHRASE
#error "VELQORIN_SETTINGS_PASSPHRASE must be defined by the build"
#endif

namespace config {

const std::string& settings_passphrase() {
    static const std::string passphrase = VELQORIN_SETTINGS_PASSPHRASE;
    return passphrase;
}

}  // namespace config
