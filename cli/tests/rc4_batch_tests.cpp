// A batch of RC4 files runs several jobs at once, each with a ring of its own: the outputs of
// jobs that overlap must never take each other's keystream or chunks, whatever the sizes are
// beside the chunk's.
#include "cipher/password_cipher.h"
#include "cli/job_plan.h"
#include "cli/job_runner.h"
#include "test_support/files.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include <stdlib.h>

namespace vaultrix::cli {
namespace {

namespace fs = std::filesystem;
using test_support::bytes_of;
using test_support::read_bytes;
using test_support::sample_data;
using test_support::write_bytes;

constexpr std::size_t kib = 1024;
constexpr std::size_t mib = 1024 * kib;

class Rc4Batch : public ::testing::Test {
protected:
    void SetUp() override {
        auto pattern = (fs::temp_directory_path() / "vaultrix-rc4-batch-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        root = pattern;
        fs::create_directory(root / "out");
    }
    void TearDown() override { fs::remove_all(root); }

    fs::path root;
};

TEST_F(Rc4Batch, OverlappingJobsEachGiveTheWholeFilesCipher) {
    // Around a small chunk, a ring's worth, and files that fill several rings; two the same size
    // with other contents, so a job that read another's ring would show.
    const std::vector<std::size_t> sizes { 0, 1, 512 * kib - 1, 512 * kib, 512 * kib + 1, 2 * mib, 2 * mib, 2 * mib + 3,
        3 * mib + 5, 5 * mib, 6 * mib + 1, 3 * mib, 7 * mib + 11, 1 * mib };
    CliJob job;
    job.algorithm = rc4_algorithm;
    job.output_folder = (root / "out").string();
    for (std::size_t i = 0; i < sizes.size(); ++i) {
        const auto source = root / ("f" + std::to_string(i));
        write_bytes(source, sample_data(sizes[i], static_cast<std::uint32_t>(i + 1)));
        job.sources.push_back(source.string());
    }
    const auto password = bytes_of("pw");
    std::ostringstream report;
    const auto summary = run_batch(job, plan_jobs(job), password, report, false);
    EXPECT_TRUE(summary.all_succeeded) << report.str();
    for (std::size_t i = 0; i < sizes.size(); ++i) {
        const auto name = "f" + std::to_string(i);
        const auto expected = encrypt_data(read_bytes(root / name), password, rc4_algorithm);
        EXPECT_EQ(read_bytes(root / "out" / ("加密过的" + name)), expected) << name << ", " << sizes[i] << " bytes";
    }
}

} // namespace
} // namespace vaultrix::cli
