// The job core on Windows, run under wine: whole-file round trips at chunk boundaries, what an
// existing output allows, a cancel or a failed write leaving nothing, the source that is its own
// output, and Windows paths (separators, drives, shares, long paths, over-long names).
#include "cipher/password_cipher.h"
#include "jobs/file_transform.h"
#include "jobs/job_pipeline.h"
#include "jobs/output_naming.h"
#include "jobs/password_bytes.h"
#include "test_support/files.h"
#include "test_support/windows_test_folder.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include <windows.h>

namespace vaultrix {
namespace {

namespace fs = std::filesystem;
using test_support::bytes_of;
using test_support::read_bytes;
using test_support::write_bytes;

constexpr CipherAlgorithm des = 1;
constexpr CipherAlgorithm rc4 = rc4_algorithm;

Bytes random_bytes(std::size_t size, unsigned seed) {
    std::mt19937 random(seed);
    Bytes bytes(size);
    for (auto& byte : bytes) {
        byte = static_cast<std::uint8_t>(random());
    }
    return bytes;
}

std::string utf8(const fs::path& path) {
    const auto text = path.u8string();
    return std::string(text.begin(), text.end());
}

class WindowsJobs : public test_support::WindowsTestFolder {
protected:
    fs::path at(const char* name) const { return root_ / fs::u8path(name); }

    JobOutcome run(const PipelineSettings& settings, JobDirection direction, const fs::path& source,
        const fs::path& output, CipherAlgorithm algorithm, bool replace = true, JobProgress* progress = nullptr) const {
        const auto source_path = utf8(source);
        const auto output_path = utf8(output);
        return transform_stream(settings, direction, JobSource { std::string_view(source_path) },
            JobOutput { OutputPath { output_path, replace, false } }, password_, algorithm, progress);
    }

    Bytes password_ = bytes_of("pass word");
};

// A device that fails every write after the first, as a full disk does.
class FailingDevice final : public OutputDevice {
public:
    int write(int fd, std::span<const std::uint8_t> data) override {
        return writes_++ == 0 ? system_output_device().write(fd, data) : ENOSPC;
    }
    int sync(int fd) override { return system_output_device().sync(fd); }
    int close(int fd) override { return system_output_device().close(fd); }

private:
    int writes_ = 0;
};

// A device that asks the job to stop once its first chunk is written.
class CancellingDevice final : public OutputDevice {
public:
    explicit CancellingDevice(JobProgress& progress)
        : progress_(progress) { }
    int write(int fd, std::span<const std::uint8_t> data) override {
        progress_.request_cancel();
        return system_output_device().write(fd, data);
    }
    int sync(int fd) override { return system_output_device().sync(fd); }
    int close(int fd) override { return system_output_device().close(fd); }

private:
    JobProgress& progress_;
};

TEST_F(WindowsJobs, RoundTripsAtChunkBoundariesAreTheWholeBufferCipher) {
    PipelineSettings settings;
    settings.chunk_size = 64;
    for (const std::size_t size : { 0, 1, 7, 8, 9, 59, 60, 61, 63, 64, 65, 124, 128, 129, 1000 }) {
        for (const auto algorithm : { des, rc4 }) {
            SCOPED_TRACE(std::to_string(size) + (algorithm == rc4 ? " bytes, RC4" : " bytes, DES"));
            const auto plain = random_bytes(size, static_cast<unsigned>(size));
            write_bytes(at("plain"), plain);
            ASSERT_EQ(run(settings, JobDirection::encrypt, at("plain"), at("sealed"), algorithm), JobOutcome::success);
            EXPECT_EQ(read_bytes(at("sealed")), encrypt_data(plain, password_, algorithm));
            ASSERT_EQ(run(settings, JobDirection::decrypt, at("sealed"), at("opened"), algorithm), JobOutcome::success);
            EXPECT_EQ(read_bytes(at("opened")), plain);
        }
    }
    EXPECT_EQ(hidden_files(), 0u);
}

TEST_F(WindowsJobs, AnExistingOutputIsReplacedOnlyWhenAllowed) {
    write_bytes(at("plain"), bytes_of("new contents"));
    write_bytes(at("out"), bytes_of("kept"));
    EXPECT_EQ(run({}, JobDirection::encrypt, at("plain"), at("out"), rc4, false), JobOutcome::output_appeared);
    EXPECT_EQ(read_bytes(at("out")), bytes_of("kept"));
    EXPECT_EQ(run({}, JobDirection::encrypt, at("plain"), at("out"), rc4, true), JobOutcome::success);
    EXPECT_EQ(read_bytes(at("out")), encrypt_data(bytes_of("new contents"), password_, rc4));
    EXPECT_EQ(hidden_files(), 0u);
}

TEST_F(WindowsJobs, ACancelOrAFailedWriteLeavesTheOutputAsItWas) {
    const auto plain = random_bytes(5000, 3);
    write_bytes(at("plain"), plain);
    for (const bool existing : { false, true }) {
        SCOPED_TRACE(existing ? "over an existing output" : "a new output");
        if (existing) {
            write_bytes(at("out"), bytes_of("kept"));
        }
        JobProgress progress;
        CancellingDevice cancelling(progress);
        FailingDevice failing;
        PipelineSettings settings;
        settings.chunk_size = 512;
        settings.device = &cancelling;
        EXPECT_EQ(
            run(settings, JobDirection::encrypt, at("plain"), at("out"), des, true, &progress), JobOutcome::cancelled);
        settings.device = &failing;
        EXPECT_EQ(run(settings, JobDirection::encrypt, at("plain"), at("out"), des), JobOutcome::disk_full);
        EXPECT_EQ(fs::exists(at("out")), existing);
        if (existing) {
            EXPECT_EQ(read_bytes(at("out")), bytes_of("kept"));
        }
        EXPECT_EQ(hidden_files(), 0u);
    }
}

// The same file by another spelling: slashes for backslashes, letters in another case.
TEST_F(WindowsJobs, ASourceNamedAsItsOwnOutputIsRefused) {
    const auto plain = bytes_of("the source itself");
    write_bytes(at("Source.txt"), plain);
    auto slashed = utf8(at("Source.txt"));
    for (auto& c : slashed) {
        c = c == '\\' ? '/' : c;
    }
    for (const auto& output : { at("Source.txt"), fs::u8path(slashed), at("SOURCE.TXT") }) {
        SCOPED_TRACE(utf8(output));
        EXPECT_EQ(run({}, JobDirection::encrypt, at("Source.txt"), output, rc4), JobOutcome::source_is_output);
        EXPECT_EQ(read_bytes(at("Source.txt")), plain);
    }
    EXPECT_EQ(hidden_files(), 0u);
}

TEST_F(WindowsJobs, OutputNamesTakeBothSeparatorsDrivesAndShares) {
    struct Case {
        std::string_view folder;
        std::string_view source;
        std::string_view expected;
    };
    const Case cases[] = {
        { "E:\\out", "D:\\data\\report.doc", "E:\\out\\加密过的report.doc" },
        { "E:\\out", "D:/data/report.doc", "E:\\out\\加密过的report.doc" },
        { "", "D:\\data\\report.doc", "D:\\data\\加密过的report.doc" },
        { "", "D:\\report.doc", "D:\\加密过的report.doc" },
        { "", "D:report.doc", "D:\\加密过的report.doc" },
        { "", "\\\\server\\share\\a.txt", "\\\\server\\share\\加密过的a.txt" },
        { "", "report.doc", ".\\加密过的report.doc" },
        { "E:\\", "\\\\?\\C:\\数据\\文件.txt", "E:\\\\加密过的文件.txt" },
    };
    for (const auto& c : cases) {
        EXPECT_EQ(output_file_path(JobDirection::encrypt, output_folder_for(c.folder, c.source), c.source), c.expected)
            << c.source;
    }
}

TEST_F(WindowsJobs, LongPathsWorkAndAnOverlongNameFailsBeforeTheWork) {
    auto deep = root_;
    std::vector<std::wstring> folders; // each in the long form, the C runtime's calls take no other
    while (deep.native().size() < 400) {
        deep /= L"folder-of-a-long-path";
        folders.push_back(L"\\\\?\\" + fs::absolute(deep).wstring());
        ASSERT_TRUE(::CreateDirectoryW(folders.back().c_str(), nullptr));
    }
    write_bytes(at("plain"), bytes_of("deep"));
    EXPECT_EQ(run({}, JobDirection::encrypt, at("plain"), deep / L"加密过的plain", rc4), JobOutcome::success);
    const auto output = folders.back() + L"\\加密过的plain";
    const HANDLE file = ::CreateFileW(output.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    Bytes sealed(64);
    DWORD got = 0;
    ::ReadFile(file, sealed.data(), static_cast<DWORD>(sealed.size()), &got, nullptr);
    ::CloseHandle(file);
    sealed.resize(got);
    EXPECT_EQ(sealed, encrypt_data(bytes_of("deep"), password_, rc4));
    EXPECT_TRUE(::DeleteFileW(output.c_str()));
    for (auto folder = folders.rbegin(); folder != folders.rend(); ++folder) {
        ::RemoveDirectoryW(folder->c_str());
    }
    const fs::path overlong = root_ / std::wstring(300, L'n');
    EXPECT_EQ(run({}, JobDirection::encrypt, at("plain"), overlong, rc4), JobOutcome::output_name_too_long);
    EXPECT_EQ(hidden_files(), 0u);
}

TEST(WindowsPassword, BytesAreCodePage936WhateverTheAnsiCodePage) {
    EXPECT_EQ(password_bytes("中文密码"), Bytes({ 0xD6, 0xD0, 0xCE, 0xC4, 0xC3, 0xDC, 0xC2, 0xEB }));
    EXPECT_EQ(password_bytes("abc"), bytes_of("abc"));
    EXPECT_EQ(password_bytes("\xE2\x82\xAC"), Bytes({ 0x80 })); // the euro sign, 936's own byte
    EXPECT_EQ(password_bytes("😀"), std::nullopt); // no such character in 936
    EXPECT_EQ(password_bytes("\xFF"), std::nullopt); // no UTF-8
}

} // namespace
} // namespace vaultrix
