#pragma once
// Runs a writing test both ways: through the unnamed temporary file, and through the named
// one that file systems without O_TMPFILE get.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "common/files_internal.hpp"

class Temporaries : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override { common::files_internal::force_named_temporary = GetParam(); }
    void TearDown() override { common::files_internal::force_named_temporary = false; }
};

// The names in a folder, sorted: what a write left behind.
inline std::vector<std::string> listing(const std::string& dir) {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}
