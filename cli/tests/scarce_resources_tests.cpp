// A batch where the system is short of what a call needs: threads (RLIMIT_NPROC in a container
// or a systemd slice) and descriptors (ulimit -n). The call starts as many workers and runs as
// many jobs at once as it is given, so it never aborts, and every job is done whenever one job
// alone could be. And whatever ends the program, no core dump or same-user reader of its memory
// gets the password: the process is non-dumpable with no core file while it holds it.
#include "cli_child.h"
#include "test_support/files.h"

#include <gtest/gtest.h>

#include <sstream>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vaultrix {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test_support::write_text;

constexpr uid_t other_user = 65534; // a user with no other processes to share its thread limit with
constexpr int sources = 20;

class ScarceResources : public ::testing::Test {
protected:
    void SetUp() override {
        auto pattern = (fs::temp_directory_path() / "vaultrix-scarce-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        root = pattern;
        ASSERT_EQ(::chmod(root.c_str(), 0755), 0);
        fs::create_directory(work());
        ASSERT_EQ(::chmod(work().c_str(), 0777), 0);
        write_text(root / "pw", "pw\n");
        ASSERT_EQ(::chmod((root / "pw").c_str(), 0644), 0);
        for (int i = 0; i < sources; ++i) {
            const auto name = "f" + std::to_string(i);
            write_text(work() / name, std::string(200000, static_cast<char>('a' + i)));
            ASSERT_EQ(::chmod((work() / name).c_str(), 0644), 0);
            names.push_back(name);
        }
    }
    void TearDown() override { fs::remove_all(root); }

    fs::path work() const { return root / "work"; }

    cli_test::ChildSetup batch(std::vector<std::string> options) const {
        cli_test::ChildSetup setup;
        setup.folder = work();
        setup.arguments = { "encrypt", "--password-file", (root / "pw").string(), "--output-folder", "out" };
        setup.arguments.insert(setup.arguments.end(), options.begin(), options.end());
        setup.arguments.insert(setup.arguments.end(), names.begin(), names.end());
        fs::remove_all(work() / "out");
        fs::create_directory(work() / "out");
        ::chmod((work() / "out").c_str(), 0777);
        return setup;
    }

    int outputs() const {
        int count = 0;
        for ([[maybe_unused]] const auto& entry : fs::directory_iterator(work() / "out")) {
            ++count;
        }
        return count;
    }

    static std::vector<std::string> lines_of(const std::string& text) {
        std::vector<std::string> lines;
        std::istringstream in(text);
        for (std::string line; std::getline(in, line);) {
            lines.push_back(line);
        }
        return lines;
    }

    fs::path root;
    std::vector<std::string> names;
};

// Root is exempt from RLIMIT_NPROC, so the call runs as another user. Every source gets its
// line: done, or told that no thread could be started for it; nothing aborts.
TEST_F(ScarceResources, FewThreadsNeitherAbortNorLoseAJob) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "running as another user needs root";
    }
    for (const rlim_t threads : { 3, 6, 12 }) {
        SCOPED_TRACE(::testing::Message() << threads << " threads");
        auto setup = batch({});
        setup.user = other_user;
        setup.threads = threads;
        const auto result = cli_test::run_cli(setup);
        ASSERT_TRUE(result.status == 0 || result.status == 1) << "status " << result.status << "\n" << result.err;
        const auto lines = lines_of(result.err);
        ASSERT_EQ(lines.size(), static_cast<std::size_t>(sources)) << result.err;
        int done = 0;
        for (const auto& line : lines) {
            const bool encrypted = line.find(": encrypted to ") != std::string::npos;
            done += encrypted ? 1 : 0;
            EXPECT_TRUE(encrypted || line.ends_with("the system would not start a thread for the job")) << line;
        }
        EXPECT_EQ(outputs(), done);
    }
}

TEST_F(ScarceResources, ABatchFitsItsDescriptorLimit) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizers' checks need descriptors of their own (a pipe to test memory)";
#endif
    for (const rlim_t limit : { 12, 16, 24 }) {
        SCOPED_TRACE(::testing::Message() << "ulimit -n " << limit);
        auto setup = batch({ "-q" });
        setup.open_files = limit;
        const auto result = cli_test::run_cli(setup);
        EXPECT_EQ(result.status, 0) << result.err;
        EXPECT_EQ(outputs(), sources);
    }
}

// While the call waits for its password on a pipe it is already non-dumpable, so /proc shows its
// files as root's, and it has no core-file allowance.
TEST_F(ScarceResources, TheProcessHoldingThePasswordCannotBeDumped) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "running as another user needs root";
    }
    int ends[2];
    ASSERT_EQ(::pipe2(ends, O_CLOEXEC), 0);
    auto setup = batch({});
    setup.arguments = { "encrypt", "--password-stdin", "--output-folder", "out", names.front() };
    setup.user = other_user;
    setup.input = ends[0];
    cli_test::CliChild child(setup);
    const auto proc = fs::path("/proc") / std::to_string(child.pid());
    const auto reads_its_password = [&] {
        std::error_code error;
        for (const auto& task : fs::directory_iterator(proc / "task", error)) {
            if (test_support::read_text(task.path() / "wchan").find("pipe_read") != std::string::npos) {
                return true;
            }
        }
        return false;
    };
    for (int i = 0; i < 300 && !reads_its_password(); ++i) {
        std::this_thread::sleep_for(10ms);
    }
    ASSERT_TRUE(reads_its_password());
    struct stat status { };
    ASSERT_EQ(::stat((proc / "environ").c_str(), &status), 0);
    EXPECT_EQ(status.st_uid, 0u) << "a dumpable process's /proc files are its user's";
    const auto limits = test_support::read_text(proc / "limits");
    const auto core = limits.find("Max core file size");
    ASSERT_NE(core, std::string::npos);
    EXPECT_NE(limits.substr(core, limits.find('\n', core) - core).find(" 0 "), std::string::npos) << limits;
    EXPECT_EQ(::write(ends[1], "pw\n", 3), 3);
    ::close(ends[1]);
    EXPECT_EQ(child.finish().status, 0);
}

} // namespace
} // namespace vaultrix
