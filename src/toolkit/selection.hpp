#pragma once
// X selections (the clipboard and the primary selection) between this program and others,
// where the toolkit's own code falls short: it cannot read a text of over 400,000 bytes
// that another program sends in one piece, and it offers characters beyond U+FFFF as
// surrogates, which is not UTF-8.
#include <cstddef>
#include <functional>
#include <string>

namespace tk {

struct SelectionText {
    enum class Outcome {
        text,        // `text` holds it, as UTF-8 (it may be empty)
        none,        // no program holds it, or we do without text, or a paste already waits
        refused,     // too_large said so: the reading stopped as soon as the size was known
        unreadable,  // a program holds it but its text could not be had: `why`, for the user
    };
    Outcome outcome = Outcome::none;
    std::string text;
    std::string why;
};

// The text of `selection` ("CLIPBOARD", "PRIMARY") for a window of the display of
// `window`. Our own selection as the toolkit hands it over; another program's read by us,
// as UTF8_STRING, else STRING, in one property or INCR chunks of any size: the toolkit
// fails past 400,000 bytes in one piece, and then leaves an owner that sends INCR chunks
// of that size waiting for the rest, deaf to the next request. `too_large(n)` is asked as
// soon as the text is known to hold at least `n` bytes, before it is read. Events are
// processed while the other program answers; one that stays silent for five seconds is
// given up.
SelectionText read_selection(const std::string& window, const std::string& selection,
                             const std::function<bool(std::size_t n)>& too_large);

// From now on, every selection this interpreter's windows own answers a request for
// UTF8_STRING with the UTF-8 of its text, in one property or in INCR chunks, where the
// toolkit would send its own form. Other targets, and requests inside MULTIPLE, are the
// toolkit's as before.
void offer_utf8_selections();

}  // namespace tk
