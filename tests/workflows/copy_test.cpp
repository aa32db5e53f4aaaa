// Copied and selected text as other programs get it: a plain Xlib client asks for
// UTF8_STRING of the clipboard and of the primary selection, and must get the text's UTF-8
// exactly, characters beyond U+FFFF included, in one property and in INCR chunks. And such
// characters pasted from other programs, however they send them.
#include <sstream>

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

// Under 4,000 bytes in one property, else in INCR chunks of at most 4,000 bytes, each whole
// UTF-8 on its own: the shape the toolkit's own answers have, which every reader reads.
void expect_shape(const ReadElsewhere& got, const std::string& text) {
    std::istringstream words(got.how);
    std::string kind, type, largest, whole;
    std::size_t chunks = 0;
    words >> kind >> type;
    EXPECT_EQ(type, "UTF8_STRING");
    if (text.size() < 4000) {
        EXPECT_EQ(kind, "one-property");
        return;
    }
    words >> chunks >> largest >> whole;
    EXPECT_EQ(kind, "incr");
    EXPECT_LE(std::stoul(largest), 4000u);
    EXPECT_EQ(whole, "utf8");
}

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
                expect_shape(got, text);
            }
            SCOPED_TRACE(w.name + " selected, " + std::to_string(text.size()) + " bytes");
            put(w.name, w.text_box, text);
            select_all(w.name, w.text_box);
            const ReadElsewhere got = read_elsewhere("PRIMARY", "UTF8_STRING");
            EXPECT_EQ(got.status, 0);
            EXPECT_TRUE(same_bytes(got.data, text));
            expect_shape(got, text);
        }
}

TEST_F(Copy, ATransferGivenUpDoesNotRunIntoTheNextOne) {
    // A requestor stops reading one answer, the clipboard changes, and it asks again into the
    // same property of the same window, as some programs do: it must get the new text.
    const std::string box = window::state.text_entry;
    const std::string first = kTexts[1], second = std::string(9000, 'b') + kEmoji;
    window::text_set(box, first);
    select_all(box, true);
    tcl({"event", "generate", box, "<<Copy>>"});
    const ReadElsewhere got = read_elsewhere("CLIPBOARD", "UTF8_STRING", [&] {
        window::text_set(box, second);
        select_all(box, true);
        tcl({"event", "generate", box, "<<Copy>>"});
    });
    EXPECT_EQ(got.status, 0);
    EXPECT_TRUE(same_bytes(got.data, second));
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

TEST_F(Copy, ACharacterBeyondUFFFFFromAnotherProgramPastesWhole) {
    struct Case {
        const char* name;
        bool tk;            // held by a Tk program, else by plain Xlib
        std::string sent;   // the bytes it holds
        std::string text;   // what the box must then hold
    };
    const std::string cesu = "a\xed\xa0\xbd\xed\xb8\x80" "b";  // U+1F600 as two surrogates
    const Case cases[] = {
        {"UTF-8, in one property", false, kTexts[0], kTexts[0]},
        {"surrogates, as older Tk programs send it", false, cesu, kTexts[0]},
        {"from a Tk program", true, kTexts[0], kTexts[0]},
        {"from a Tk program, across its INCR chunks", true, kTexts[1], kTexts[1]},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SelectionOwner owner(c.tk ? tk_owner(*dir, c.sent) : xlib_owner(*dir, c.sent));
        ASSERT_TRUE(owner.ready());
        for (const char* event : {"<<Paste>>", "<<PasteSelection>>"}) {
            // (The Tk program's primary selection goes out as STRING, where it is a "?".)
            if (c.tk && event == std::string("<<PasteSelection>>")) continue;
            SCOPED_TRACE(event);
            set_input("");
            boxes->calls.clear();
            tcl({"event", "generate", window::state.text_entry, event, "-x", 5, "-y", 5});
            EXPECT_TRUE(same_bytes(input(), c.text));
            EXPECT_EQ(box_texts(), std::vector<std::string>{});
        }
    }
}

}  // namespace
