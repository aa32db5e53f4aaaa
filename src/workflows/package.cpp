#include "workflows/package.hpp"

#include "common/errors.hpp"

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

}  // namespace workflows
