#pragma once
// What each fuzz target checks on one input. The libFuzzer targets and the corpus replay
// test share these, so that an input kept in fuzz/corpus/<target>/ goes on testing the
// same properties in the plain build.
//
// A check returns normally when the input was handled as the program handles it (decoded,
// or refused with one of the failure kinds the program expects there). It throws Violation
// when a property does not hold; any other exception is a fault as well.
#include <stdexcept>
#include <string>
#include <string_view>

namespace fuzz_checks {

struct Violation : std::logic_error {
    using std::logic_error::logic_error;
};

// The lenient Base64 decoder, text and bytes; the fast paths against the reference.
void base64(std::string_view input);
// The same on a body of several MiB (the threaded path), built from a header and a
// patch: see the .cpp for the layout.
void base64_large(std::string_view input);
// `input` as the content of config.ini in the working directory, read as the start-up
// does: the reader, decode_config with the pass phrase, parse_config.
void config(std::string_view input);
// `input` is the blocking password, a line break, then the sealed block for decryptq.
void sealed_block(std::string_view input);
// `input` is a cipher body, decrypted under kQuestions and kAnswers.
void two_layer(std::string_view input);
// `input` is a cipher package taken apart as Process does; sealed parts are opened with
// kBlockingPassword.
void package(std::string_view input);

using Check = void (*)(std::string_view);
// The check of a target by its name (that of its corpus folder); null when unknown.
Check find(std::string_view target);

inline const std::string kQuestions[6] = {"Mother's name?", "Pies", "最喜欢的颜色", "Stadt", "Año", "PIN"};
inline const std::string kAnswers[6] = {"Kowalska", "Burek", "蓝色", "München", "1999", "0420"};
inline const std::string kBlockingPassword = "zelmoq-hasło";

}  // namespace fuzz_checks
