/*
 * Encrypts a two-line text at the level the window starts with, puts the package through Process
 * and decrypts it, all by pressing the window's own buttons; the answers are typed again because
 * Process clears them.
 */
#include "support/window_fixture.hpp"

using testing_support::WindowTest;

TEST_F(WindowTest, TextRoundTripAtHigh) {
    build("en");
    window::text_set(window::state.text_entry, "hello\nworld");
    for (int n = 1; n <= 6; ++n) window::entry_set(window::password_entry(n), "answer" + std::to_string(n));
    invoke(".encrypt_button");
    std::string package = window::text_get(window::kTextOutput);
    ASSERT_EQ(std::count(package.begin(), package.end(), ':'), 1) << package;
    window::text_set(window::state.text_entry, package);
    invoke(window::state.process_button);
    for (int n = 1; n <= 6; ++n) window::entry_set(window::password_entry(n), "answer" + std::to_string(n));
    invoke(".decrypt_button");
    EXPECT_EQ(window::text_get(window::kTextOutput), "hello\nworld");
    EXPECT_TRUE(boxes->calls.empty());
}
