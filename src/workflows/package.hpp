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
// The same for the bytes of an encrypted file, which must be UTF-8 text: throws Utf8Error
// first when they are not. One pass over a package of ASCII with one ":", as this
// program writes them.
PackageParts split_package_file(std::string_view bytes);

// The six questions of a question block (Base64 of the joined question text): the first
// six items of its decoding split at the separator. Throws NonAsciiError, Base64Error,
// Utf8Error, or common::Error when the text has fewer than six items.
void read_question_block(std::string_view block, std::string (&questions)[6]);

}  // namespace workflows
