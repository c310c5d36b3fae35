// A folder of its own for each GoogleTest test of the Windows build, removed with what is left
// in it: a random name, as wine reuses process ids, and removal by the long form of its path,
// as a folder deeper than MAX_PATH is removed only so.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <filesystem>
#include <random>
#include <string>

namespace vaultrix::test_support {

class WindowsTestFolder : public ::testing::Test {
protected:
    void SetUp() override {
        root_ = std::filesystem::temp_directory_path()
            / ("vaultrix-windows-tests-" + std::to_string(std::random_device {}()) + "-"
                + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(root_);
    }
    void TearDown() override {
        std::error_code ignored;
        std::filesystem::remove_all(L"\\\\?\\" + std::filesystem::absolute(root_).wstring(), ignored);
    }

    // The hidden files left in the folder: a finished job, failed or not, leaves none.
    std::size_t hidden_files() const {
        std::size_t count = 0;
        for (const auto& entry : std::filesystem::directory_iterator(root_)) {
            count += entry.path().filename().wstring().starts_with(L".vaultrix-") ? 1 : 0;
        }
        return count;
    }

    std::filesystem::path root_;
};

} // namespace vaultrix::test_support
