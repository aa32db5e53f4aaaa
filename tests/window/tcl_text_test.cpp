// Texts crossing into Tcl and back: exact in both directions, and a text too long for a
// Tcl string (2^31 - 1 bytes, counted in Tcl's own form) refused with an error.
#include <gtest/gtest.h>
#include <sys/mman.h>

#include <string>
#include <string_view>

#include "common/errors.hpp"
#include "toolkit/tk.hpp"

namespace {

// `size` zero bytes that cost no memory until written: the kernel's zero page backs them.
class ZeroPages {
public:
    explicit ZeroPages(std::size_t size) : size_(size) {
        void* p = mmap(nullptr, size, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
        data_ = p == MAP_FAILED ? nullptr : static_cast<const char*>(p);
    }
    ~ZeroPages() {
        if (data_ != nullptr) munmap(const_cast<char*>(data_), size_);
    }
    std::string_view view() const { return {data_, size_}; }
    bool ok() const { return data_ != nullptr; }

private:
    std::size_t size_;
    const char* data_;
};

std::string round_trip(const std::string& text) {
    Tcl_Obj* obj = tk::to_tcl(text);
    Tcl_IncrRefCount(obj);
    std::string back = tk::from_tcl(obj);
    Tcl_DecrRefCount(obj);
    return back;
}

TEST(TclText, EveryTextComesBackByteForByte) {
    tk::Interp interp;
    const std::string texts[] = {
        "",
        "plain ASCII",
        std::string("a\0b\0", 4),
        "Zażółć gęślą jaźń",
        "中文字符",
        "\xF0\x9F\x98\x80 and \xF0\x90\x80\x80",  // beyond the BMP: surrogate pairs inside Tcl
        std::string("mixed \0 \xC3\xA9 \xF0\x9F\x98\x80 end", 16),
    };
    for (const std::string& text : texts) EXPECT_EQ(round_trip(text), text);
    // Long enough that the conversion needs more than one buffer of Tcl's own size.
    std::string long_text;
    for (int i = 0; i < 100000; ++i) long_text += std::string("\0\xC4\x85\xF0\x9F\x98\x80x", 8);
    EXPECT_EQ(round_trip(long_text), long_text);
}

TEST(TclText, ALoneSurrogateHasNoUtf8Form) {
    tk::Interp interp;
    Tcl_Obj* obj = Tcl_NewStringObj("a\xED\xA0\x80", -1);  // Tcl's form of U+D800 alone
    Tcl_IncrRefCount(obj);
    EXPECT_THROW(tk::from_tcl(obj), common::Utf8Error);
    Tcl_DecrRefCount(obj);
}

TEST(TclText, ATextTooLongForTclIsRefused) {
    tk::Interp interp;
    // 2^31 bytes: one over the longest Tcl string.
    ZeroPages over(std::size_t{1} << 31);
    ASSERT_TRUE(over.ok());
    EXPECT_THROW(tk::to_tcl(over.view()), common::TooLargeError);
    // 2^30 NUL bytes fit as UTF-8 but take 2^31 bytes in Tcl's form.
    ZeroPages nuls(std::size_t{1} << 30);
    ASSERT_TRUE(nuls.ok());
    // A text put into a box in pieces is held as one string all the same.
    EXPECT_THROW(tk::check_length({nuls.view(), nuls.view()}), common::TooLargeError);
    EXPECT_THROW(tk::check_length({nuls.view()}), common::TooLargeError);
    EXPECT_NO_THROW(tk::check_length({nuls.view().substr(1)}));
    try {
        tk::to_tcl(nuls.view());
        ADD_FAILURE() << "no error";
    } catch (const common::TooLargeError& e) {
        EXPECT_NE(std::string(e.what()).find("2047 MiB"), std::string::npos) << e.what();
    }
}

}  // namespace
