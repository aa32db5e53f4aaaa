#pragma once
// Runs a writing test both ways: through the unnamed temporary file, and through the named
// one that file systems without O_TMPFILE get.
#include <gtest/gtest.h>

#include "common/files_internal.hpp"

class Temporaries : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override { common::files_internal::force_named_temporary = GetParam(); }
    void TearDown() override { common::files_internal::force_named_temporary = false; }
};
