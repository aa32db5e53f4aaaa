/*
 * Joins six questions into the string that encryption encodes as base64 for the front of a
 * package, and takes packages apart again. A package is split at its colons, from text or from raw
 * file bytes; read_question_block decodes a base64 block and undoes join_questions.
 */
#include "workflows/package.hpp"

#include "common/base64.hpp"
#include "common/errors.hpp"
#include "common/utf8.hpp"

namespace workflows {

namespace {
constexpr const char* kNoColon = "The text holds no ':'.";
}  // namespace

std::string join_questions(const std::string (&questions)[6]) {
    std::string joined = questions[0];
    // Empty questions still get their separators, so six can be read back when only three are
    // used.
    for (int n = 1; n < 6; ++n) joined.append(kQuestionSeparator).append(questions[n]);
    return joined;
}

PackageParts split_package(std::string_view text) {
    auto colon = text.find(':');
    if (colon == std::string_view::npos) throw common::Error(kNoColon);
    std::string_view rest = text.substr(colon + 1);
    // a:b:c gives a and b; without a second colon, find returns npos and the rest is taken whole.
    return {text.substr(0, colon), rest.substr(0, rest.find(':'))};
}

PackageParts split_package_file(std::string_view bytes) {
    std::size_t first = common::ascii_span(bytes, ':'), second = first;
    if (first < bytes.size() && bytes[first] == ':')
        second = first + 1 + common::ascii_span(bytes.substr(first + 1), ':');
    // All before `second` is ASCII: the exact checks need only what follows.
    if (!common::is_utf8(bytes.substr(second))) throw common::Utf8Error("The encrypted file is not UTF-8 text.");
    if (second < bytes.size() && bytes[second] != ':') return split_package(bytes);  // something not ASCII
    if (first == bytes.size()) throw common::Error(kNoColon);
    // For ab:cd:e, first is 2 and second is 5, giving ab and cd.
    return {bytes.substr(0, first), bytes.substr(first + 1, second - first - 1)};
}

void read_question_block(std::string_view block, std::string (&questions)[6]) {
    std::string decoded = common::base64_decode_text(block);
    common::require_utf8(decoded);
    std::size_t start = 0;
    for (int n = 0; n < 6; ++n) {
        auto end = decoded.find(kQuestionSeparator, start);
        if (end == std::string::npos && n < 5) throw common::Error("The package holds fewer than six questions.");
        questions[n] = decoded.substr(start, end == std::string::npos ? std::string::npos : end - start);
        // After the sixth question end may be npos and this sum wraps, but start is not read
        // again.
        start = end + kQuestionSeparator.size();
    }
}

}  // namespace workflows
