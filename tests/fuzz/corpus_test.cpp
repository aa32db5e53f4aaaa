// Replays every input kept in fuzz/corpus/<target>/ (the seeds and the inputs that once
// found a fault) through the checks of its fuzz target, so that the plain build keeps them
// as tests.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <vector>

#include "checks.hpp"
#include "support/support.hpp"

namespace {

namespace fs = std::filesystem;

class FuzzCorpus : public ::testing::TestWithParam<const char*> {};

TEST_P(FuzzCorpus, EveryKeptInputPassesTheTargetsChecks) {
    fuzz_checks::Check check = fuzz_checks::find(GetParam());
    ASSERT_NE(check, nullptr);
    fs::path folder = fs::path(testing_support::source_dir()) / "fuzz" / "corpus" / GetParam();
    std::vector<fs::path> inputs;
    for (const auto& entry : fs::directory_iterator(folder)) inputs.push_back(entry.path());
    std::sort(inputs.begin(), inputs.end());
    ASSERT_FALSE(inputs.empty()) << folder;

    testing_support::TempDir work;  // the config check writes config.ini here
    for (const fs::path& input : inputs) {
        try {
            check(testing_support::read(input.string()));
        } catch (const std::exception& e) {
            ADD_FAILURE() << input.filename().string() << ": " << e.what();
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Targets, FuzzCorpus,
                         ::testing::Values("base64", "base64_large", "config", "sealed_block", "two_layer", "package"),
                         [](const auto& info) { return std::string(info.param); });

}  // namespace
