#include "checks.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <fstream>
#include <optional>
#include <typeindex>
#include <variant>
#include <vector>

#include "common/base64.hpp"
#include "common/errors.hpp"
#include "common/utf8.hpp"
#include "engine/functions.hpp"
#include "settings/config.hpp"
#include "toolkit/tk.hpp"
#include "workflows/package.hpp"

namespace fuzz_checks {

namespace {

// The message string is built even when the condition holds, so costly texts made with describe
// are thrown directly as Violation instead.
void require(bool holds, const std::string& what) {
    if (!holds) throw Violation(what);
}

// A failure the program expects at that point: its kind and its message.
struct Failure {
    // Taken from typeid on a reference, so it is the class actually thrown, even when the handler
    // caught it as common::Error. Equality needs both this and the message to match.
    std::type_index kind;
    std::string message;
    bool operator==(const Failure&) const = default;
};

template <class T>
using Outcome = std::variant<T, Failure>;

// The result of `f`, or the failure it threw when that is one of `Allowed`. Every other
// exception goes on up: the program does not expect it there.
template <class... Allowed, class F>
auto attempt(F&& f) -> Outcome<decltype(f())> {
    try {
        return f();
    } catch (const common::Error& e) {
        // The cast also accepts classes derived from an allowed one, so attempt<common::Error>
        // takes the whole family. With an empty list the fold is false and everything is rethrown.
        if (!((dynamic_cast<const Allowed*>(&e) != nullptr) || ...)) throw;
        return Failure{typeid(e), e.what()};
    }
}

// Gives the size and not the content, which may be binary or several MiB long.
std::string describe(const Outcome<std::string>& o) {
    if (const auto* f = std::get_if<Failure>(&o)) return std::string("failure \"") + f->message + "\"";
    return std::to_string(std::get<std::string>(o).size()) + " bytes";
}

// ---- Base64

using Decoded = Outcome<std::string>;

Decoded decode_with(std::string (*decoder)(std::string_view), std::string_view input) {
    return attempt<common::Base64Error>([&] { return decoder(input); });
}

// The fast paths must give what the character-by-character reference gives: the same
// bytes, or the same format error with the same message (the user reads it).
Decoded compare_with_reference(std::string_view input, bool text_form) {
    Decoded exact = decode_with(common::base64_decode_exact, input);
    // The decoder also takes a requirement argument, so a lambda without captures fits it to the
    // one-argument function pointer that decode_with expects.
    Decoded bytes = decode_with([](std::string_view in) { return common::base64_decode_bytes(in); }, input);
    if (bytes != exact)
        throw Violation("base64_decode_bytes gives " + describe(bytes) + ", base64_decode_exact " + describe(exact));
    // The input checks that run inside the decoding give what checking the whole input
    // first gives: UTF-8, then ASCII, then the decoding itself.
    auto checked = [&](common::Require require) {
        return attempt<common::Base64Error, common::Utf8Error, common::NonAsciiError>(
            [&] { return common::base64_decode_bytes(input, require); });
    };
    const bool utf8 = common::is_utf8(input), ascii = common::is_ascii(input);
    // Builds the expected refusal from a real exception object, so its kind and its message both
    // have to match what the decoder throws.
    auto failure = [](const common::Error& e) { return Decoded(Failure{typeid(e), e.what()}); };
    const Decoded want_utf8 = utf8 ? exact : failure(common::Utf8Error("The text is not valid UTF-8."));
    // The order of refusals matters: a stray 0xFF byte must give Utf8Error even if the Base64 is
    // malformed too, while a valid "é" passes the UTF-8 stage and gives NonAsciiError here, but
    // the plain decoding outcome in want_utf8.
    const Decoded want_both = !utf8 ? want_utf8 : ascii ? exact : failure(common::NonAsciiError());
    if (checked(common::Require::utf8) != want_utf8) throw Violation("the UTF-8 check inside the decoder differs");
    if (checked(common::Require::utf8_then_ascii) != want_both)
        throw Violation("the UTF-8 and ASCII checks inside the decoder differ");
    if (!text_form) return exact;
    if (common::is_ascii(input)) {
        Decoded text = decode_with(common::base64_decode_text, input);
        if (text != exact)
            throw Violation("base64_decode_text gives " + describe(text) + ", base64_decode_exact " + describe(exact));
    } else {
        // Base64Error is left off the list on purpose: for a text outside ASCII, a format error
        // reported first would escape as an unexpected exception.
        auto text = attempt<common::NonAsciiError>([&] { return common::base64_decode_text(input); });
        require(std::holds_alternative<Failure>(text), "a text with a character outside ASCII was decoded");
    }
    return exact;
}

}  // namespace

void base64(std::string_view input) {
    Decoded exact = compare_with_reference(input, true);
    if (const auto* out = std::get_if<std::string>(&exact)) {
        // The division drops an incomplete group: 11 characters hold 2 full groups, so at most 6
        // bytes may come out.
        require(out->size() <= input.size() / 4 * 3, "more bytes decoded than the input's groups can hold");
        // The round trip starts from the decoded bytes, since a lenient decoder can accept texts
        // that the encoder would write differently.
        require(common::base64_decode_bytes(common::base64_encode(*out)) == *out, "encoding and decoding lose bytes");
    }
}

// Header: byte 0 picks one of the nine boundaries k·n/8 of the decoder's pieces, bytes 1-2
// a signed offset from it (little-endian), byte 3 the length over 8 MiB (low 7 bits) and
// whether the body has a line break every 76 characters (bit 7). The rest, up to 64 bytes,
// is written over the body at that place. The body itself is plain alphabet characters.
void base64_large(std::string_view input) {
    if (input.size() < 4) return;
    // Unsigned bytes keep header values above 0x7F from turning negative in the arithmetic below.
    const auto* h = reinterpret_cast<const unsigned char*>(input.data());
    static constexpr std::string_view kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    const std::size_t n = (std::size_t{8} << 20) + (h[3] & 0x7F);
    const bool line_breaks = (h[3] & 0x80) != 0;
    // Built once and shared by later calls, at the greatest length a header can ask for, so that
    // taking the first n characters never comes up short.
    static const std::array<std::string, 2> kBodies = [] {
        constexpr std::size_t kMost = (std::size_t{8} << 20) + 0x7F;
        std::string plain(kMost, '\0'), wrapped(kMost, '\0');
        for (std::size_t i = 0; i < kMost; ++i) {
            // As 7 and 64 have no common factor, each run of 64 positions uses every letter once,
            // and i / 64 shifts the next run: position 0 is 'A', position 64 is 'B'. A block
            // decoded to the wrong place therefore shows.
            plain[i] = kAlphabet[(i * 7 + i / 64) % 64];
            wrapped[i] = i % 77 == 76 ? '\n' : plain[i];
        }
        return std::array<std::string, 2>{plain, wrapped};
    }();
    // A copy, because the patch is written into it and the shared bodies must stay as they are.
    std::string body = kBodies[line_breaks].substr(0, n);

    std::string_view patch = input.substr(4, 64);
    // An eighth is rounded down to whole groups of four: n = 8388735 gives 1048591, then 1048588.
    // A first byte of 10 picks boundary 1.
    const std::size_t boundary = (h[0] % 9) * (n / 8 / 4 * 4);
    // The cast makes the upper half negative: bytes FF FF mean -1, so the patch can begin before
    // the boundary and run across it.
    const auto offset = static_cast<std::int16_t>(h[1] | (h[2] << 8));
    const auto last = static_cast<std::int64_t>(n - patch.size());
    // Signed arithmetic is needed because boundary 0 with a negative offset falls below zero. The
    // clamp keeps the whole patch inside the body, whose length stays as chosen.
    const std::int64_t at = std::clamp<std::int64_t>(static_cast<std::int64_t>(boundary) + offset, 0, last);
    std::copy(patch.begin(), patch.end(), body.begin() + at);
    compare_with_reference(body, false);  // the text form adds only the ASCII test
}

// ---- Settings file

namespace {

// A settings text that parses has exactly one ":" on each of its lines.
void check_parse(std::string_view data_str) {
    auto parsed = attempt<config::MalformedLineError>([&] { return config::parse_config(data_str); });
    const auto* data = std::get_if<0>(&parsed);
    if (data == nullptr) return;
    // Lines are counted as line breaks plus one: "a:b\nc:d" has one break and needs two colons. A
    // break at the very end counts as opening one more line.
    require(std::count(data_str.begin(), data_str.end(), ':') == std::count(data_str.begin(), data_str.end(), '\n') + 1,
            "a settings text parsed with a line that does not hold exactly one ':'");
    require(!data->empty(), "a settings text parsed into no entry");
    // Joining key and value lets one search cover both.
    for (const auto& [key, value] : *data)
        require((key + value).find_first_of(":\n") == std::string::npos, "an entry holds a ':' or a line break");
}

}  // namespace

// The function shares its name with the settings namespace. A name before :: is looked up among
// namespaces and types only, so config::parse_config and the like still reach the namespace.
void config(std::string_view input) {
    {
        // A plain write: the program's own writer syncs to disk, too slow for every input.
        std::ofstream file(config::kSettingsFile, std::ios::binary | std::ios::trunc);
        // The stream closes at the end of this block, which puts its buffered bytes into the file
        // before read_settings_file opens it.
        file.write(input.data(), static_cast<std::streamsize>(input.size()));
        if (!file) throw std::runtime_error("cannot write config.ini");
    }
    std::string text;
    try {
        text = config::read_settings_file();
    } catch (const config::SettingsReadError&) {
        // Together with the requirement after the handler this works both ways: the reader must
        // refuse exactly those inputs that are not UTF-8.
        require(!common::is_utf8(input), "a UTF-8 settings file was refused as not text");
        return;
    }
    require(common::is_utf8(input), "a settings file that is not UTF-8 was read");
    if (text.empty()) return;  // the start-up treats it as no settings

    const std::string& passphrase = config::settings_passphrase();
    auto decoded = attempt<common::NonAsciiError, common::Base64Error, common::IvLengthError, common::BlockLengthError,
                           common::PaddingError>([&] { return config::decode_config(text, passphrase); });
    if (const auto* bytes = std::get_if<std::string>(&decoded)) {
        // Compares the decoded bytes, not the encoded settings text, after a second trip under the
        // same pass phrase.
        require(config::decode_config(config::encode_config(*bytes, passphrase), passphrase) == *bytes,
                "a settings text does not survive encode_config and decode_config");
        if (common::is_utf8(*bytes)) check_parse(*bytes);
    }
    // The file text as a settings text too: random ciphertext seldom opens, and this
    // reaches parse_config with every shape of line.
    check_parse(text);
}

// ---- Sealed block

void sealed_block(std::string_view input) {
    auto line_break = input.find('\n');
    std::string password(line_break == std::string_view::npos ? std::string_view() : input.substr(0, line_break));
    std::string quest(line_break == std::string_view::npos ? input : input.substr(line_break + 1));
    auto opened = attempt<functions::SealedBlockError>([&] { return functions::decryptq(quest, password); });
    const auto* text = std::get_if<std::string>(&opened);
    if (text == nullptr) return;
    require(common::is_utf8(quest), "a sealed block that is not UTF-8 was opened");
    require(common::is_utf8(*text), "a sealed block opened to a text that is not UTF-8");
    require(functions::decryptq(" \r\n" + quest, password) == *text, "white space before a sealed block changes it");
    if (common::is_utf8(password))
        require(functions::decryptq(functions::encryptq(*text, password), password) == *text,
                "an opened text does not survive encryptq and decryptq");
}

// ---- Two-layer cipher body

namespace {

using Box = std::array<std::string, 3>;  // icon, title, message

// Takes the toolkit's message boxes for its lifetime and keeps what they would show.
struct BoxRecorder {
    std::vector<Box> shown;
    BoxRecorder() {
        // The hook keeps a pointer to this object, hence the deleted copies and the release in the
        // destructor. Use one recorder at a time: the destructor clears the hook and does not
        // bring back an earlier one.
        tk::set_message_box_hook([this](const std::string& icon, const std::string& title, const std::string& message) {
            shown.push_back({icon, title, message});
        });
    }
    ~BoxRecorder() { tk::set_message_box_hook(nullptr); }
    BoxRecorder(const BoxRecorder&) = delete;
    BoxRecorder& operator=(const BoxRecorder&) = delete;
};

const auto& q = kQuestions;
const auto& a = kAnswers;

std::optional<std::string> decrypt_filebin_checked(std::string_view body) {
    return functions::decrypt_filebin_checked(body, q[0], q[1], q[2], q[3], q[4], q[5], a[0], a[1], a[2], a[3], a[4],
                                              a[5]);
}

template <class F>
auto attempt_decryption(F&& f) {
    // PaddingError is absent because a wrong padding is expected as an empty result plus a message
    // box, not as an exception.
    return attempt<common::Utf8Error, common::Base64Error, common::IvLengthError, common::BlockLengthError>(f);
}

}  // namespace

void two_layer(std::string_view body) {
    BoxRecorder boxes;
    auto bin = attempt_decryption([&] { return decrypt_filebin_checked(body); });
    const auto* failure = std::get_if<Failure>(&bin);
    // Three outcomes are told apart from here on: a thrown failure, a refusal (an empty optional)
    // and a plaintext. The test for failure comes first, as std::get<0> would throw on one.
    const bool refused = failure == nullptr && !std::get<0>(bin).has_value();
    require(boxes.shown.size() == (refused ? 1u : 0u), "the decryption-failure box does not match the result");
    const Box failure_box = {"error", config::tr("Error"), config::tr("Decrypted_problem")};
    if (refused) require(boxes.shown[0] == failure_box, "the decryption-failure box shows other texts");

    // The same recorder is still active, so any box from this call is added to those already
    // counted.
    Outcome<std::string> text = attempt_decryption([&] {
        return functions::decrypt_text(body, q[0], q[1], q[2], q[3], q[4], q[5], a[0], a[1], a[2], a[3], a[4], a[5]);
    });
    if (failure != nullptr) {
        require(text == Outcome<std::string>(*failure), "decrypt_text fails otherwise than decrypt_filebin_checked");
        return;
    }
    if (refused) {
        require(text == Outcome<std::string>(std::string()), "decrypt_text gives text after a wrong padding");
        // The first box came from decrypt_filebin_checked, the second must come from decrypt_text.
        require(boxes.shown.size() == 2 && boxes.shown[1] == failure_box, "decrypt_text shows no failure box");
        return;
    }
    const std::string& plain = *std::get<0>(bin);
    if (common::is_utf8(plain)) {
        require(text == Outcome<std::string>(plain), "decrypt_text and decrypt_filebin_checked differ");
    } else {
        // The binary route may return any bytes, but the text route must refuse these; only the
        // kind of failure is compared, not its message.
        const auto* text_failure = std::get_if<Failure>(&text);
        require(text_failure != nullptr && text_failure->kind == typeid(common::Utf8Error),
                "decrypt_text gives a plaintext that is not UTF-8");
    }
    std::string again =
        functions::encrypt_filebin(plain, q[0], q[1], q[2], q[3], q[4], q[5], a[0], a[1], a[2], a[3], a[4], a[5]);
    // An empty optional never equals a string, so a refusal of the fresh body fails here too.
    require(decrypt_filebin_checked(again) == plain, "a plaintext does not survive encrypt_filebin and decryption");
    require(boxes.shown.size() == 0, "a box was shown for a good body");
}

// ---- Cipher package, as Process takes it apart

void package(std::string_view input) {
    // A file's one-pass split gives what the UTF-8 check and then the split give.
    {
        auto one_pass = attempt<common::Error>([&] { return workflows::split_package_file(input); });
        auto two_passes = attempt<common::Error>([&] {
            if (!common::is_utf8(input)) throw common::Utf8Error("The encrypted file is not UTF-8 text.");
            return workflows::split_package(input);
        });
        const auto* a = std::get_if<workflows::PackageParts>(&one_pass);
        const auto* b = std::get_if<workflows::PackageParts>(&two_passes);
        bool same = a && b
                        ? a->question_part == b->question_part && a->question_part.data() == b->question_part.data() &&
                              a->body_part == b->body_part && a->body_part.data() == b->body_part.data()
                        : !a && !b && std::get<Failure>(one_pass) == std::get<Failure>(two_passes);
        require(same, "split_package_file differs from the UTF-8 check and split_package");
    }
    if (!common::is_utf8(input)) return;  // Process refuses such a file before taking it apart
    auto split = attempt<common::Error>([&] { return workflows::split_package(input); });
    const auto* parts = std::get_if<workflows::PackageParts>(&split);
    if (parts == nullptr) {
        require(input.find(':') == std::string_view::npos, "a package with a ':' was not split");
        return;
    }
    std::string part1(parts->question_part), part2(parts->body_part);
    require((part1 + part2).find(':') == std::string::npos, "a part of the package holds a ':'");
    require(input.substr(0, part1.size() + 1 + part2.size()) == part1 + ":" + part2,
            "the parts are not the package's first two items");

    if (functions::begins_with_block_magic(part1)) {
        try {
            std::string opened_questions = functions::decryptq(part1, kBlockingPassword);
            part2 = functions::decryptq(part2, kBlockingPassword);
            part1 = std::move(opened_questions);
        } catch (const functions::SealedBlockError&) {
            return;  // "Wrong password!"
        }
    }

    std::string questions[6];
    auto read = attempt<common::Error>([&] {
        workflows::read_question_block(part1, questions);
        return true;
    });
    if (std::holds_alternative<Failure>(read)) return;
    for (const std::string& question : questions) {
        require(common::is_utf8(question), "a question is not UTF-8");
        require(question.find(workflows::kQuestionSeparator) == std::string::npos, "a question holds the separator");
    }
    std::string again[6];
    workflows::read_question_block(common::base64_encode(workflows::join_questions(questions)), again);
    require(std::equal(std::begin(questions), std::end(questions), std::begin(again)),
            "the questions do not survive joining, encoding and reading");
}

Check find(std::string_view target) {
    static constexpr std::pair<std::string_view, Check> kTargets[] = {
        {"base64", base64},       {"base64_large", base64_large}, {"config", config}, {"sealed_block", sealed_block},
        {"two_layer", two_layer}, {"package", package},
    };
    // Names must match exactly, including case.
    for (const auto& [name, check] : kTargets)
        if (name == target) return check;
    return nullptr;
}

}  // namespace fuzz_checks
