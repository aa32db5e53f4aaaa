#pragma once
// The cipher package: question part ":" body part, and the joined question text.
#include <string>
#include <string_view>

namespace workflows {

inline constexpr std::string_view kQuestionSeparator = "#!$#";

// Questions 1 to 6 joined with the separator, taken exactly as they are.
std::string join_questions(const std::string (&questions)[6]);

struct PackageParts {
    std::string_view question_part, body_part;
};
// The first two items of the text split at every ":"; throws when it holds no ":".
PackageParts split_package(std::string_view text);

}  // namespace workflows
