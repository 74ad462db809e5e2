// Runs a test body inside a fresh directory, as the programs run inside the node's folder.
#pragma once

#include <filesystem>

#include "gtest/gtest.h"
#include "tests/support/support.h"

namespace support {

class InDir : public ::testing::Test {
  protected:
    void SetUp() override {
        old_ = std::filesystem::current_path();
        std::filesystem::current_path(dir_.path());
    }
    void TearDown() override { std::filesystem::current_path(old_); }
    support::TempDir dir_;
    std::filesystem::path old_;
};

}  // namespace support
