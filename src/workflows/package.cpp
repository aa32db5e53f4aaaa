#include "workflows/package.hpp"

#include "common/base64.hpp"
#include "common/errors.hpp"
#include "common/utf8.hpp"

namespace workflows {

std::string join_questions(const std::string (&questions)[6]) {
    std::string joined = questions[0];
    for (int n = 1; n < 6; ++n) joined.append(kQuestionSeparator).append(questions[n]);
    return joined;
}

PackageParts split_package(std::string_view text) {
    auto colon = text.find(':');
    if (colon == std::string_view::npos) throw common::Error("The text holds no ':'.");
    std::string_view rest = text.substr(colon + 1);
    return {text.substr(0, colon), rest.substr(0, rest.find(':'))};
}

void read_question_block(std::string_view block, std::string (&questions)[6]) {
    std::string decoded = common::base64_decode_text(block);
    common::require_utf8(decoded);
    std::size_t start = 0;
    for (int n = 0; n < 6; ++n) {
        auto end = decoded.find(kQuestionSeparator, start);
        if (end == std::string::npos && n < 5) throw common::Error("The package holds fewer than six questions.");
        questions[n] = decoded.substr(start, end == std::string::npos ? std::string::npos : end - start);
        start = end + kQuestionSeparator.size();
    }
}

}  // namespace workflows
