// Without --force an output that appears while a job runs is kept, in the last instant too. On a
// file system with neither RENAME_NOREPLACE nor hard links (FAT under FUSE, stood for here by the
// preloaded system_faults library, and with no unnamed files) the job's last step is a look
// before a plain rename, which jobs of this program take under a lock on the folder: of many
// calls racing for one output name, exactly one writes it.
#include "cipher/password_cipher.h"
#include "cli_child.h"
#include "test_support/files.h"

#include <gtest/gtest.h>

#include <memory>

#include <unistd.h>

namespace vaultrix {
namespace {

namespace fs = std::filesystem;
using test_support::bytes_of;
using test_support::read_text;
using test_support::write_text;

TEST(NoReplaceRace, OfManyCallsForOneOutputExactlyOneWritesIt) {
    auto pattern = (fs::temp_directory_path() / "vaultrix-race-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    const fs::path root = pattern;
    fs::create_directory(root / "work");
    write_text(root / "pw", "pw\n");
    constexpr int calls = 12;
    for (int i = 0; i < calls; ++i) {
        write_text(root / "work" / ("s" + std::to_string(i)), std::string(30000, static_cast<char>('a' + i)));
    }
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(::testing::Message() << "round " << round);
        fs::remove(root / "work" / "out");
        std::vector<std::unique_ptr<cli_test::CliChild>> children;
        for (int i = 0; i < calls; ++i) {
            cli_test::ChildSetup setup;
            setup.folder = root / "work";
            setup.arguments = { "encrypt", "--algorithm", "rc4", "--password-file", (root / "pw").string(), "-o", "out",
                "s" + std::to_string(i) };
            setup.environment
                = { { "LD_PRELOAD", std::string(VAULTRIX_SYSTEM_FAULTS_PATH) + ":" + VAULTRIX_NO_UNNAMED_FILES_PATH },
                      { "VAULTRIX_FAULT_NO_NOREPLACE", "1" }, { "VAULTRIX_FAULT_FILE_SYNC_MS", "100" } };
            children.push_back(std::make_unique<cli_test::CliChild>(setup));
        }
        int written = -1;
        int successes = 0;
        for (int i = 0; i < calls; ++i) {
            const auto result = children[static_cast<std::size_t>(i)]->finish();
            if (result.status == 0) {
                ++successes;
                written = i;
            } else {
                EXPECT_EQ(result.status, 1); // the calls share their error file: its text is mixed
            }
        }
        EXPECT_EQ(successes, 1);
        if (written >= 0) {
            const auto sealed
                = encrypt_data(bytes_of(std::string(30000, static_cast<char>('a' + written))), bytes_of("pw"), 2);
            EXPECT_EQ(read_text(root / "work" / "out"), std::string(sealed.begin(), sealed.end()));
        }
        for (const auto& entry : fs::directory_iterator(root / "work")) {
            EXPECT_FALSE(entry.path().filename().string().starts_with(".vaultrix-")) << entry.path();
        }
    }
    fs::remove_all(root);
}

} // namespace
} // namespace vaultrix
