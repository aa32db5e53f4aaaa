// Paste into the text boxes, with the clipboard held by another program: a package at the
// limit goes in at once with its layout found, leaves the window quick and goes through
// Process and Decrypt; a larger one is refused as Process refuses it; the text lands
// where the toolkit's own paste puts it.
#include <chrono>
#include <functional>
#include <optional>
#include <thread>

#include "common/base64.hpp"
#include "engine/functions.hpp"
#include "other_client.hpp"
#include "workflow_fixture.hpp"
#include "workflows/size_guards.hpp"

using namespace testing_support;
using workflows::kMaxTextModePackage;

namespace {

using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// The longest single pass of the event loop while it runs for `seconds`: the longest a
// user's key or click would wait.
double longest_pass(double seconds) {
    const auto start = Clock::now();
    double longest = 0;
    while (seconds_since(start) < seconds) {
        const auto pass = Clock::now();
        const bool did = Tcl_DoOneEvent(TCL_DONT_WAIT | TCL_ALL_EVENTS) != 0;
        longest = std::max(longest, seconds_since(pass));
        if (!did) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return longest;
}

// The paste's own pass: a user at the limit waits this long at most.
constexpr double kBound = 2.0;
// Once the paste is in, the window is as quick as before it. Measured on main, a package
// of 1 MiB left passes of 0.6 to 0.9 s within the first seconds, growing for minutes.
constexpr double kQuick = 0.5;

// What each paste event does as the toolkit binds it to a text box.
struct Event {
    const char* name;
    const char* sequence;
    bool needs_focus;  // a key, which goes to the focus
};
const Event kEvents[] = {
    {"paste", "<<Paste>>", false},
    {"Ctrl+V", "<Control-Key-v>", true},
    {"middle click", "<<PasteSelection>>", false},
    {"Insert key", "<Key-Insert>", true},
};

// A package the length a user meets at the limit: High's largest text, one line of Base64.
const std::string kQuestionPart = common::base64_encode("q1#!$#q2#!$#q3#!$#q4#!$#q5#!$#q6") + ":";

class Paste : public WorkflowTest {
protected:
    void SetUp() override { build(); }

    static void paste(const std::string& box, const Event& event) {
        if (event.needs_focus) {
            tcl({"focus", "-force", box});
            tk::update();
        }
        tcl({"event", "generate", box, event.sequence, "-x", 5, "-y", 5});
    }
    // The time the paste held the loop.
    static double timed_paste(const std::string& box, const Event& event) {
        const auto start = Clock::now();
        paste(box, event);
        return seconds_since(start);
    }
    static bool layout_pending(const std::string& box) { return tcl({box, "pendingsync"}) == "1"; }
};

TEST_F(Paste, APackageAtTheLimitGoesInAtOnceLeavesTheWindowQuickAndDecrypts) {
    std::string text(786351, 'x');
    for (std::size_t i = 100; i < text.size(); i += 101) text[i] = '\n';
    const std::string package = kQuestionPart + functions::encrypt_text(text, "q1", "q2", "q3", "q4", "q5", "q6", "a1",
                                                                        "a2", "a3", "a4", "a5", "a6");
    ASSERT_LE(package.size(), kMaxTextModePackage);
    ASSERT_GT(package.size(), kMaxTextModePackage - 64);
    // A Tk program sends it in INCR chunks; many others (plain Xlib) in one property, which
    // the toolkit alone cannot read past 400,000 bytes.
    for (const bool one_property : {false, true}) {
        SCOPED_TRACE(one_property ? "one property" : "INCR");
        SelectionOwner owner(one_property ? xlib_owner(*dir, package) : tk_owner(*dir, package));
        ASSERT_TRUE(owner.ready());
        set_input("");
        boxes->calls.clear();

        const std::string box = window::state.text_entry;
        EXPECT_LT(timed_paste(box, kEvents[0]), kBound);
        EXPECT_FALSE(layout_pending(box));
        EXPECT_LT(longest_pass(3.0), kQuick);
        EXPECT_TRUE(same_bytes(input(), package));
        EXPECT_EQ(box_texts(), std::vector<std::string>{});

        process();
        EXPECT_EQ(questions(), (std::vector<std::string>{"q1", "q2", "q3", "q4", "q5", "q6"}));
        set_answers({"a1", "a2", "a3", "a4", "a5", "a6"});
        decrypt();
        EXPECT_TRUE(same_bytes(output(), text));
        EXPECT_EQ(box_texts(), std::vector<std::string>{});
    }
}

// A High package of exactly `length` bytes (one more than a multiple of 4): its text as
// long as the length leaves room for, the sixth question padded to make up the rest.
struct SizedPackage {
    std::string text, ask6, package;
};
SizedPackage package_of_length(std::size_t length) {
    SizedPackage p;
    p.text.assign(length / 4 * 3 - 300, 'y');
    for (std::size_t i = 60; i < p.text.size(); i += 61) p.text[i] = '\n';
    auto body = [&](const std::string& ask6) {
        return functions::encrypt_text(p.text, "q1", "q2", "q3", "q4", "q5", ask6, "a1", "a2", "a3", "a4", "a5", "a6");
    };
    const std::size_t asks_length = (length - 1 - body("q6").size()) / 4 * 3;  // the Base64 of the questions
    const std::string asks_before = "q1#!$#q2#!$#q3#!$#q4#!$#q5#!$#";
    p.ask6 = "q6" + std::string(asks_length - asks_before.size() - 2, 'z');
    p.package = common::base64_encode(asks_before + p.ask6) + ":" + body(p.ask6);
    return p;
}

TEST_F(Paste, APackageInPiecesTheToolkitCannotReadGoesInWholeByEveryPasteAndDecrypts) {
    // Just past what the toolkit reads of one piece, and the longest package there is; in one
    // property, and in INCR chunks larger than that.
    for (const std::size_t length : {std::size_t{400001}, kMaxTextModePackage - 3}) {
        const SizedPackage p = package_of_length(length);
        ASSERT_EQ(p.package.size(), length);
        for (const char* mode : {"whole", "chunks"}) {
            SCOPED_TRACE(std::to_string(length) + " bytes, " + mode);
            SelectionOwner owner(xlib_owner(*dir, p.package, mode));
            ASSERT_TRUE(owner.ready());
            for (const Event& event : kEvents) {
                SCOPED_TRACE(event.name);
                set_input("");
                boxes->calls.clear();
                paste(window::state.text_entry, event);
                EXPECT_TRUE(same_bytes(input(), p.package));
                EXPECT_EQ(box_texts(), std::vector<std::string>{});
            }
            process();
            EXPECT_EQ(questions(), (std::vector<std::string>{"q1", "q2", "q3", "q4", "q5", p.ask6}));
            set_answers({"a1", "a2", "a3", "a4", "a5", "a6"});
            decrypt();
            EXPECT_TRUE(same_bytes(output(), p.text));
            EXPECT_EQ(box_texts(), std::vector<std::string>{});
        }
    }
}

TEST_F(Paste, EveryPasteOfTheTextClassPutsALongLineInWithItsLayoutFound) {
    const std::string line(200000, 'A');
    SelectionOwner owner(tk_owner(*dir, line));
    ASSERT_TRUE(owner.ready());
    for (const std::string& box : {window::state.text_entry, window::kTextOutput})
        for (const Event& event : kEvents) {
            SCOPED_TRACE(box + " " + event.name);
            window::text_set(box, "");
            paste(box, event);
            EXPECT_FALSE(layout_pending(box));
            EXPECT_TRUE(same_bytes(window::text_get(box), line));
        }
}

TEST_F(Paste, AClipboardOverTheLimitIsRefusedAsProcessRefusesItAndTheBoxStaysAsItWas) {
    struct Case {
        const char* name;
        const Event& event;
        std::size_t pasted;
        std::string held;  // what the box holds before
        const char* owner;  // x_selection's mode, or "tk"
    };
    const Case cases[] = {
        {"one byte over", kEvents[0], kMaxTextModePackage + 1, "", "tk"},
        {"3 MB", kEvents[0], 3000000, "an earlier text", "tk"},
        {"one byte over with what the box holds", kEvents[0], kMaxTextModePackage - 999, std::string(1000, 'x'), "tk"},
        {"middle click", kEvents[2], kMaxTextModePackage + 1, "an earlier text", "tk"},
        {"Insert key", kEvents[3], kMaxTextModePackage + 1, "an earlier text", "tk"},
        {"one byte over, in one property", kEvents[0], kMaxTextModePackage + 1, "", "whole"},
        {"3 MB, in one property", kEvents[0], 3000000, "an earlier text", "whole"},
        {"one byte over with what the box holds, in one property", kEvents[0], kMaxTextModePackage - 999,
         std::string(1000, 'x'), "whole"},
        {"middle click, in one property", kEvents[2], kMaxTextModePackage + 1, "an earlier text", "whole"},
        {"Insert key, in one property", kEvents[3], kMaxTextModePackage + 1, "an earlier text", "whole"},
        {"3 MB in large chunks", kEvents[0], 3000000, "an earlier text", "chunks"},
        {"3 MB in large chunks of a size not announced", kEvents[0], 3000000, "an earlier text", "chunks0"},
        {"one byte over with what the box holds, in large chunks", kEvents[0], kMaxTextModePackage - 999,
         std::string(1000, 'x'), "chunks"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string held(c.pasted, 'A');
        SelectionOwner owner(c.owner == std::string("tk") ? tk_owner(*dir, held) : xlib_owner(*dir, held, c.owner));
        ASSERT_TRUE(owner.ready());
        set_input(c.held);
        // Twice: an owner whose transfer was cut short answers the next paste as well.
        for (int attempt = 1; attempt <= 2; ++attempt) {
            SCOPED_TRACE(attempt);
            boxes->calls.clear();
            EXPECT_LT(timed_paste(window::state.text_entry, c.event), kBound);
            EXPECT_EQ(box_texts(), std::vector<std::string>{kPastedTooLarge});
            EXPECT_TRUE(same_bytes(input(), c.held));
        }
    }
}

// The longest gap between the ticks of a timer every 50 ms while `paste` runs: how long a
// key or a click would wait while the paste waits for the other program.
double longest_wait_during(const std::function<void()>& paste) {
    struct Ticks {
        Clock::time_point last = Clock::now();
        double longest = 0;
        Tcl_TimerToken token = nullptr;
        static void tick(ClientData data) {
            auto& t = *static_cast<Ticks*>(data);
            t.longest = std::max(t.longest, seconds_since(t.last));
            t.last = Clock::now();
            t.token = Tcl_CreateTimerHandler(50, tick, data);
        }
    } ticks;
    ticks.token = Tcl_CreateTimerHandler(50, Ticks::tick, &ticks);
    paste();
    Tcl_DeleteTimerHandler(ticks.token);
    return std::max(ticks.longest, seconds_since(ticks.last));
}

TEST_F(Paste, ASelectionThatCannotBeReadIsToldAndAnEmptyOrAbsentOneDoesNothing) {
    const std::string clipboard = "Error / The clipboard could not be read: ";
    const std::string primary = "Error / The selected text could not be read: ";
    struct Case {
        const char* name;
        const char* mode;  // x_selection's, or "tk" for the Tk program, or "" for nobody
        std::string data;
        std::string why;  // empty: no box
        bool clipboard_only = false;
    };
    const Case cases[] = {
        {"an owner that never answers", "silent", "", "the program that holds it did not answer."},
        {"a selection with no text form", "refuse", "", "it holds no text."},
        // The bytes another Tk program sends for a text that holds one.
        {"an unpaired surrogate, in one property", "whole", "a\xed\xa0\x80z", "its text is not valid Unicode."},
        // (Its primary selection goes out as STRING, where the surrogate is a "?".)
        {"an unpaired surrogate, from a Tk program", "tk", "a\\ud800z", "its text is not valid Unicode.", true},
        {"an empty selection", "whole", "", ""},
        {"an empty selection, from a Tk program", "tk", "", ""},
        {"nobody holds it", "", "", ""},
    };
    for (const Case& c : cases) {
        for (const Event* event : {&kEvents[0], &kEvents[2]}) {
            if (c.clipboard_only && event != &kEvents[0]) continue;
            SCOPED_TRACE(std::string(c.name) + ", " + event->name);
            std::optional<SelectionOwner> owner;
            if (c.mode == std::string("tk")) {
                owner.emplace(tk_owner(*dir, c.data, true));
            } else {
                // Also the one "nobody" starts, and ends: its selections go with it.
                owner.emplace(xlib_owner(*dir, c.data, *c.mode ? c.mode : "whole"));
                if (!*c.mode) owner.reset();
            }
            ASSERT_TRUE(!owner || owner->ready());
            set_input("an earlier text");
            boxes->calls.clear();
            const auto start = Clock::now();
            const double longest = longest_wait_during([&] { paste(window::state.text_entry, *event); });
            EXPECT_LT(seconds_since(start), 7.0);
            EXPECT_LT(longest, kQuick);
            const std::string& told = event == &kEvents[0] ? clipboard : primary;
            EXPECT_EQ(box_texts(), c.why.empty() ? std::vector<std::string>{} : std::vector<std::string>{told + c.why});
            EXPECT_EQ(input(), "an earlier text");
        }
    }
}

TEST_F(Paste, ARefusalIsToldOnceWhileItsBoxWaitsForTheUser) {
    // A real box runs the event loop until it is closed; the paste must not go on meanwhile.
    int shown = 0;
    tk::create_command("tk_messageBox", [&](const std::vector<std::string>&) {
        ++shown;
        const auto start = Clock::now();
        while (seconds_since(start) < 0.3) Tcl_DoOneEvent(TCL_DONT_WAIT | TCL_ALL_EVENTS);
        return std::string("ok");
    });
    const std::string held(3000000, 'A');
    for (const char* mode : {"tk", "whole", "chunks", "chunks0"}) {
        SCOPED_TRACE(mode);
        SelectionOwner owner(mode == std::string("tk") ? tk_owner(*dir, held) : xlib_owner(*dir, held, mode));
        ASSERT_TRUE(owner.ready());
        set_input("an earlier text");
        for (int attempt = 1; attempt <= 2; ++attempt) {
            SCOPED_TRACE(attempt);
            shown = 0;
            paste(window::state.text_entry, kEvents[0]);
            EXPECT_EQ(shown, 1);
            EXPECT_EQ(input(), "an earlier text");
        }
    }
}

TEST_F(Paste, APasteThatWaitsWhileAnotherLoopRunsStillPastes) {
    // Something else (a box, or the toolkit sending a large selection of ours) runs the event
    // loop for longer than a silent owner is given, while the answer is already here.
    struct Nested {
        static void run(ClientData) {
            const auto start = Clock::now();
            while (seconds_since(start) < 5.5) Tcl_DoOneEvent(TCL_DONT_WAIT | TCL_ALL_EVENTS);
        }
    };
    const std::string held(600000, 'h');
    for (const char* mode : {"whole", "chunks"}) {
        SCOPED_TRACE(mode);
        SelectionOwner owner(xlib_owner(*dir, held, mode));
        ASSERT_TRUE(owner.ready());
        // Twice: the owner is free for the next paste as well.
        for (int attempt = 1; attempt <= 2; ++attempt) {
            SCOPED_TRACE(attempt);
            set_input("");
            boxes->calls.clear();
            if (attempt == 1) Tcl_CreateTimerHandler(0, Nested::run, nullptr);
            paste(window::state.text_entry, kEvents[0]);
            EXPECT_TRUE(same_bytes(input(), held));
            EXPECT_EQ(box_texts(), std::vector<std::string>{});
        }
    }
}

TEST_F(Paste, OurOwnSelectionWithoutTextPastesNothing) {
    // An entry keeps the primary selection once its selected text is no longer selected.
    const std::string field = window::ask_input(1);
    window::entry_set(field, "abc");
    tcl({field, "selection", "range", 0, "end"});
    tcl({field, "selection", "clear"});
    tcl({"clipboard", "clear"});  // and the clipboard ours, with nothing in it
    tk::update();
    for (const Event& event : kEvents) {
        SCOPED_TRACE(event.name);
        set_input("an earlier text");
        boxes->calls.clear();
        paste(window::state.text_entry, event);
        EXPECT_EQ(input(), "an earlier text");
        EXPECT_EQ(box_texts(), std::vector<std::string>{});
    }
}

TEST_F(Paste, TheTextLandsWhereTheToolkitsOwnPastePutsIt) {
    // Each case done to the input box through its bindings, and to a box of the same size
    // through the toolkit's own paste procedures: the two must end the same.
    const std::string box = window::state.text_entry;
    tcl({"toplevel", ".reference"});
    tcl({"text", ".reference.box", "-width", tcl({box, "cget", "-width"}), "-height", tcl({box, "cget", "-height"}),
         "-font", tcl({box, "cget", "-font"})});
    tcl({"pack", ".reference.box"});
    tk::update();
    ASSERT_EQ(tcl({"winfo", "width", ".reference.box"}), tcl({"winfo", "width", box}));
    const std::string clipboard =
        "za\xc5\xbc\xc3\xb3\xc5\x82\xc4\x87\ng\xc4\x99\xc5\x9bl\xc4\x85\tja\xc5\xba\xc5\x84 "
        "\xe6\xbc\xa2\xe5\xad\x97";
    tcl({"clipboard", "clear"});
    tcl({"clipboard", "append", "--", clipboard});
    tcl({"set", "primary", "the primary selection"});
    tcl({"proc", "serve_primary", "offset most", "string range $::primary $offset [expr {$offset + $most - 1}]"});
    tcl({"selection", "handle", "-selection", "PRIMARY", ".", "serve_primary"});

    std::string many;
    for (int i = 0; i < 200; ++i) many += "line " + std::to_string(i) + "\n";
    struct Case {
        const char* name;
        const Event& event;
        std::string content, insert, sel_first, sel_last;
        const char* reference;  // the toolkit's own procedure, given the reference box
    };
    const Case cases[] = {
        {"paste at the insert mark, a selection elsewhere", kEvents[0], "hello world\nsecond", "1.5", "1.0", "1.2",
         "tk_textPaste .reference.box"},
        {"paste inside the selection", kEvents[0], "hello world\nsecond", "1.3", "1.1", "1.8",
         "tk_textPaste .reference.box"},
        {"paste into an empty box", kEvents[0], "", "1.0", "", "", "tk_textPaste .reference.box"},
        {"paste at the end of a long text shown at its top", kEvents[0], many, "end", "", "",
         "tk_textPaste .reference.box"},
        {"middle click", kEvents[2], "hello world\nsecond", "1.0", "", "", "tk::TextPasteSelection .reference.box 5 5"},
        {"Insert key, the insert mark in the selection", kEvents[3], "hello world\nsecond", "1.3", "1.1", "1.8",
         "tk::TextInsert .reference.box [::tk::GetSelection .reference.box PRIMARY]"},
        {"Insert key at the end of a long text shown at its top", kEvents[3], many, "end", "", "",
         "tk::TextInsert .reference.box [::tk::GetSelection .reference.box PRIMARY]"},
    };
    struct State {
        std::string content, insert, sel, yview;
        bool focused;
        bool operator==(const State&) const = default;
    };
    auto prepare = [](const std::string& w, const Case& c) {
        tcl({"selection", "own", "-selection", "PRIMARY", "."});
        tcl({"focus", "-force", "."});
        tcl({w, "delete", "1.0", "end"});
        tcl({w, "insert", "1.0", c.content});
        tcl({w, "mark", "set", "insert", c.insert});
        if (!c.sel_first.empty()) tcl({w, "tag", "add", "sel", c.sel_first, c.sel_last});
        tcl({w, "yview", "moveto", 0});
        tk::update();
    };
    auto state_of = [](const std::string& w) {
        tk::update();
        return State{tcl({w, "get", "1.0", "end-1c"}), tcl({w, "index", "insert"}), tcl({w, "tag", "ranges", "sel"}),
                     tcl({w, "yview"}), tcl({"focus"}) == w};
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        prepare(".reference.box", c);
        if (c.event.needs_focus) tcl({"focus", "-force", ".reference.box"});
        tcl({"eval", c.reference});
        const State wanted = state_of(".reference.box");
        prepare(box, c);
        paste(box, c.event);
        const State got = state_of(box);
        EXPECT_EQ(got.content, wanted.content);
        EXPECT_EQ(got.insert, wanted.insert);
        EXPECT_EQ(got.sel, wanted.sel);
        EXPECT_EQ(got.yview, wanted.yview);
        EXPECT_EQ(got.focused, wanted.focused);
    }
}

}  // namespace
