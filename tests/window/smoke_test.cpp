/*
 * Builds the window in English and checks its title and that it is mapped.
 */
#include "support/window_fixture.hpp"

using testing_support::WindowTest;

TEST_F(WindowTest, BuildsInEnglish) {
    build("en");
    EXPECT_EQ(tcl({"wm", "title", "."}), "Velqorin - Encryption of messages, passwords, data, wallet keys");
    EXPECT_EQ(tcl({"winfo", "ismapped", "."}), "1");
}
