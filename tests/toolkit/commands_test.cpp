// The reports of failed commands: one that could not be written (standard error on a full
// disk) does not silence the next.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <iostream>
#include <stdexcept>
#include <string>

#include "support/support.hpp"
#include "toolkit/tk.hpp"

TEST(Commands, AReportThatCouldNotBeWrittenDoesNotSilenceTheNext) {
    tk::Interp interp;
    tk::create_command("failing",
                       [](const std::vector<std::string>&) -> std::string { throw std::runtime_error("the cause"); });
    std::cerr.flush();
    int saved = ::dup(2), full = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
    ASSERT_GE(full, 0);
    ::dup2(full, 2);
    tk::call({"failing"});
    ::dup2(saved, 2);
    ::close(saved);
    ::close(full);

    testing::internal::CaptureStderr();
    tk::call({"failing"});
    std::string report = testing::internal::GetCapturedStderr();
    std::cerr.clear();  // whatever happened, the rest of this program reports again
    EXPECT_EQ(report, "velqorin: failing: the cause\n");
}
