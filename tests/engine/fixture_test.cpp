// Cipher data made by tests/fixtures/make-cipher-fixtures.sh with the openssl command line
// alone: the engine must open it, which it cannot with a swapped key group or order.
#include <gtest/gtest.h>

#include <sstream>

#include "engine/functions.hpp"
#include "settings/config.hpp"
#include "support/support.hpp"
#include "toolkit/tk.hpp"

using namespace functions;
using testing_support::fixture;

namespace {

struct Inputs {
    std::string q[6], a[6], blocking;
};

// The order of reading is the file's format: six questions, six answers, then the blocking
// password, one per line. A line that is absent leaves its string empty, and no error is raised
// here.
Inputs inputs() {
    std::istringstream in(fixture("inputs.txt"));
    Inputs i;
    for (auto& s : i.q) std::getline(in, s);
    for (auto& s : i.a) std::getline(in, s);
    std::getline(in, i.blocking);
    return i;
}

// Cuts at the first colon, so "head:data" gives "data". Without a colon, find returns npos, npos +
// 1 wraps to 0, and the whole package comes back.
std::string body_of(const std::string& package) {
    return package.substr(package.find(':') + 1);
}

}  // namespace

TEST(Fixture, OpensBodiesAndBlocksMadeByTheOpensslCommandLine) {
    config::lang = "en";
    tk::Interp interp;
    testing_support::Recorder boxes("tk_messageBox");
    Inputs in = inputs();
    std::string plain = fixture("plaintext.bin");
    std::string body = fixture("body.txt");
    EXPECT_EQ(decrypt_text(body, in.q[0], in.q[1], in.q[2], in.q[3], in.q[4], in.q[5], in.a[0], in.a[1], in.a[2],
                           in.a[3], in.a[4], in.a[5]),
              plain);
    EXPECT_EQ(decrypt_filebin(body, in.q[0], in.q[1], in.q[2], in.q[3], in.q[4], in.q[5], in.a[0], in.a[1], in.a[2],
                              in.a[3], in.a[4], in.a[5]),
              plain);
    std::string standard = body_of(fixture("package-standard.txt"));
    // The standard package uses three pairs; the other three questions and answers are passed as
    // empty strings.
    EXPECT_EQ(decrypt_text(standard, in.q[0], in.q[1], in.q[2], "", "", "", in.a[0], in.a[1], in.a[2], "", "", ""),
              plain);
    EXPECT_EQ(decryptq(fixture("sealed.txt"), in.blocking), plain);
    std::string zelmoq = fixture("package-zelmoq.txt");
    // Opening this package's outer layer gives the text of body.txt, still encrypted under the
    // questions and answers.
    EXPECT_EQ(decryptq(body_of(zelmoq), in.blocking), body);
    // Checked before the wrong keys are tried, because that call adds the one box counted at the
    // end.
    EXPECT_TRUE(boxes.calls.empty());

    // The same body under the groups swapped does not open.
    EXPECT_EQ(decrypt_text(body, in.q[1], in.q[0], in.q[3], in.q[2], in.q[5], in.q[4], in.a[1], in.a[0], in.a[3],
                           in.a[2], in.a[5], in.a[4]),
              "");
    EXPECT_EQ(boxes.calls.size(), 1u);
}

// Mail programs add line breaks before a block, wrap it and write CRLF: the eight dropped
// characters are counted past ASCII white space, which the Base64 reading skips anyway.
TEST(Fixture, OpensASealedBlockPastWhiteSpace) {
    const std::string sealed = fixture("sealed.txt"), plain = fixture("plaintext.bin");
    const std::string blocking = inputs().blocking;
    const std::string rest = sealed.substr(8);
    std::string wrapped;  // 76 columns with CRLF, as MIME wraps Base64
    for (std::size_t i = 0; i < sealed.size(); i += 76) wrapped += sealed.substr(i, 76) + "\r\n";
    const std::pair<const char*, std::string> opening[] = {
        {"as made", sealed},
        {"line break before", "\n" + sealed},
        {"blank before", " " + sealed},
        {"all six white-space characters before", " \t\n\v\f\r" + sealed},
        {"CRLF inside the magic", "IZEL\r\nMOQI" + rest},
        {"white space between every letter", "I Z\tE\nL\vM\fO\rQ\r\nI" + rest},
        {"CRLF after the magic", "IZELMOQI\r\n" + rest},
        {"wrapped", wrapped},
        {"other letters past white space: not compared", "\n XXXX\r\nXXXX" + rest},
        {"other characters past white space: counted as characters", "\r\nąą ąąąą\tłł" + rest},
    };
    auto open = [&](const std::string& block) {
        try {
            return decryptq(block, blocking);
        } catch (const SealedBlockError& e) {
            return std::string("SealedBlockError: ") + e.what();
        }
    };
    for (const auto& [name, block] : opening) EXPECT_EQ(open(block), plain) << name;

    struct Failing {
        const char* name;
        std::string block, password;
    };
    const Failing failing[] = {
        {"wrong password past a line break", "\n" + sealed, "nope"},
        {"0x1C is not white space: one of the eight", "\x1C" + sealed, blocking},
        {"a byte-order mark is one of the eight", "\xEF\xBB\xBF" + sealed, blocking},
        {"the magic left off", "\r\n" + rest, blocking},
        {"not UTF-8 among the dropped", "IZEL\n\xFFMOQ" + rest, blocking},
        {"white space alone", " \r\n\t", blocking},
        {"seven characters", "IZEL\r\nMOQ\n", blocking},
    };
    for (const Failing& f : failing) EXPECT_THROW(decryptq(f.block, f.password), SealedBlockError) << f.name;
}
