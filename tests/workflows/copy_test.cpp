// Copied and selected text as other programs get it: a plain Xlib client asks for
// UTF8_STRING of the clipboard and of the primary selection, and must get the text's UTF-8
// exactly, characters beyond U+FFFF included, in one property and in INCR chunks.
#include "other_client.hpp"
#include "workflow_fixture.hpp"

using namespace testing_support;

namespace {

const std::string kEmoji = "\xf0\x9f\x98\x80";  // U+1F600, two surrogates inside Tk

// About 10,000 bytes where a character beyond U+FFFF lies across each 4,000-byte boundary of
// the toolkit's own form (six bytes for such a character), split between its surrogates,
// inside the first and inside the second.
std::string across_chunk_boundaries() {
    std::string text;
    std::size_t internal = 0;  // the length in the toolkit's form
    auto pad_to = [&](std::size_t at) {
        while (internal < at) {
            text += internal % 50 == 49 ? '\n' : 'a';
            ++internal;
        }
    };
    for (const auto& [boundary, before] : {std::pair{4000, 3}, {8000, 2}, {12000, 4}}) {
        pad_to(static_cast<std::size_t>(boundary - before));
        text += kEmoji;
        internal += 6;
    }
    pad_to(12100);
    return text;
}

const std::string kTexts[] = {
    "a" + kEmoji + "b",
    across_chunk_boundaries(),
    "Za\xc5\xbc\xc3\xb3\xc5\x82\xc4\x87 g\xc4\x99\xc5\x9bl\xc4\x85 ja\xc5\xba\xc5\x84, \xe4\xbd\xa0\xe5\xa5\xbd\xef\xbc\x8c"
    "\xe4\xb8\x96\xe7\x95\x8c",
};

class Copy : public WorkflowTest {
protected:
    void SetUp() override { build(); }

    static void select_all(const std::string& widget, bool text_box) {
        if (text_box)
            tcl({widget, "tag", "add", "sel", "1.0", "end-1c"});
        else
            tcl({widget, "selection", "range", 0, "end"});
        tk::update();
    }
    static void put(const std::string& widget, bool text_box, const std::string& text) {
        if (text_box)
            window::text_set(widget, text);
        else
            window::entry_set(widget, text);
    }
    static std::string get(const std::string& widget, bool text_box) {
        return text_box ? window::text_get(widget) : window::entry_get(widget);
    }
};

struct Widget {
    std::string name;
    bool text_box;
};
// Both text boxes and two question fields.
std::vector<Widget> widgets() {
    return {{window::state.text_entry, true},
            {window::kTextOutput, true},
            {window::ask_input(1), false},
            {window::ask_input(6), false}};
}

TEST_F(Copy, OtherProgramsGetTheUtf8OfTheClipboardAndOfTheSelection) {
    for (const Widget& w : widgets())
        for (const std::string& text : kTexts) {
            for (const char* how : {"<<Copy>>", "<<Cut>>"}) {
                SCOPED_TRACE(w.name + " " + how + " " + std::to_string(text.size()) + " bytes");
                put(w.name, w.text_box, text);
                select_all(w.name, w.text_box);
                tcl({"event", "generate", w.name, how});
                tk::update();
                const ReadElsewhere got = read_elsewhere("CLIPBOARD", "UTF8_STRING");
                EXPECT_EQ(got.status, 0);
                EXPECT_TRUE(same_bytes(got.data, text));
                EXPECT_EQ(got.how.substr(0, 4), text.size() < 4000 ? "one-" : "incr");
            }
            SCOPED_TRACE(w.name + " selected, " + std::to_string(text.size()) + " bytes");
            put(w.name, w.text_box, text);
            select_all(w.name, w.text_box);
            const ReadElsewhere got = read_elsewhere("PRIMARY", "UTF8_STRING");
            EXPECT_EQ(got.status, 0);
            EXPECT_TRUE(same_bytes(got.data, text));
        }
}

TEST_F(Copy, AMaskedAnswerOffersOnlyStars) {
    const std::string field = window::password_entry(1);
    window::entry_set(field, kTexts[0]);
    select_all(field, false);
    const ReadElsewhere selected = read_elsewhere("PRIMARY", "UTF8_STRING");
    EXPECT_EQ(selected.status, 0);
    tcl({"event", "generate", field, "<<Copy>>"});
    tk::update();
    const ReadElsewhere copied = read_elsewhere("CLIPBOARD", "UTF8_STRING");
    EXPECT_EQ(copied.status, 0);
    for (const std::string& got : {selected.data, copied.data}) {
        EXPECT_FALSE(got.empty());
        EXPECT_EQ(got.find_first_not_of('*'), std::string::npos) << got;
    }
}

TEST_F(Copy, CopyThenPasteInsideTheProgramKeepsTheText) {
    for (const std::string& box : {window::state.text_entry, window::kTextOutput})
        for (const std::string& text : kTexts) {
            SCOPED_TRACE(box + " " + std::to_string(text.size()) + " bytes");
            window::text_set(box, text);
            select_all(box, true);
            tcl({"event", "generate", box, "<<Copy>>"});
            window::text_set(box, "");
            tcl({"event", "generate", box, "<<Paste>>"});
            tk::update();
            EXPECT_TRUE(same_bytes(window::text_get(box), text));
        }
}

}  // namespace
