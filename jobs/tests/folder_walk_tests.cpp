// The walk of a folder run on real trees: which files it takes in each direction, what it names
// and leaves out (links, FIFOs, sockets, hidden job files, its own output folder, loops, paths
// past the system's limit), names that are not UTF-8, and the mirrored tree's names and folders.
#include "jobs/folder_run.h"
#include "platform/folder_walk.h"
#include "test_support/test_folder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

namespace vaultrix {
namespace {

namespace fs = std::filesystem;
using test_support::write_text;

const std::string gbk_name = "\xb1\xa8\xb8\xe6.txt"; // 报告.txt in GBK bytes, as zips from Chinese Windows carry it

// What a walk told, in order.
struct Told : FolderRunVisitor {
    std::vector<std::pair<std::string, std::string>> files; // source, output
    std::map<std::string, WalkNotice> notices; // path -> why
    void file(const FolderRunFile& file) override { files.emplace_back(file.source, file.output); }
    void notice(std::string_view path, WalkNotice notice, int) override { notices[std::string(path)] = notice; }

    std::vector<std::string> sources() const {
        std::vector<std::string> names;
        for (const auto& [source, output] : files) {
            names.push_back(source);
        }
        return names;
    }
};

class FolderWalk : public test_support::TestFolder {
protected:
    void SetUp() override {
        TestFolder::SetUp();
        tree = (root / "tree").string();
        fs::create_directories(root / "tree/a/b");
        fs::create_directories(root / "tree/e");
        write_text(root / "tree/top.txt", "top");
        write_text(root / "tree/a/x.txt", "x");
        write_text(root / "tree/a/b/deep.bin", "deep");
        write_text(root / "tree/a" / gbk_name, "gbk");
        write_text(root / "tree/a/加密过的old.txt", "old output");
        write_text(root / "tree/a/.vaultrix-0123456789abcdef.tmp", "left by a killed job");
        fs::create_symlink("../top.txt", root / "tree/a/link.txt");
        fs::create_directory_symlink("..", root / "tree/e/up");
        ASSERT_EQ(::mkfifo((root / "tree/e/pipe").c_str(), 0600), 0);
        make_socket(root / "tree/e/socket");
    }

    static void make_socket(const fs::path& path) {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address {};
        address.sun_family = AF_UNIX;
        std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
        ASSERT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
        ::close(fd);
    }

    Told walk(FolderRunRules rules, std::optional<std::string> output_root = std::nullopt) {
        Told told;
        EXPECT_EQ(walk_folder_run(tree, output_root, rules, told), WalkStart::walked);
        return told;
    }

    std::string tree;
};

TEST_F(FolderWalk, TakesTheFilesOfEachDirectionInByteOrder) {
    const std::string t = tree + "/";
    struct Case {
        const char* what;
        FolderRunRules rules;
        std::vector<std::string> taken;
    } const cases[] = {
        { "encrypt leaves out earlier outputs", { JobDirection::encrypt },
            { t + "a/b/deep.bin", t + "a/x.txt", t + "a/" + gbk_name, t + "top.txt" } },
        { "decrypt takes only earlier outputs", { JobDirection::decrypt }, { t + "a/加密过的old.txt" } },
        { "decrypt --all takes every file", { JobDirection::decrypt, true },
            { t + "a/b/deep.bin", t + "a/x.txt", t + "a/" + gbk_name, t + "a/加密过的old.txt", t + "top.txt" } },
    };
    for (const auto& c : cases) {
        EXPECT_EQ(walk(c.rules).sources(), c.taken) << c.what;
    }
}

TEST_F(FolderWalk, NamesWhatItLeavesOutAndFollowsNoLink) {
    const auto told = walk({ JobDirection::encrypt });
    const std::map<std::string, WalkNotice> expected {
        { tree + "/a/link.txt", WalkNotice::link },
        { tree + "/e/up", WalkNotice::link },
        { tree + "/e/pipe", WalkNotice::fifo },
        { tree + "/e/socket", WalkNotice::socket },
    };
    EXPECT_EQ(told.notices, expected);
    for (const auto& source : told.sources()) {
        EXPECT_EQ(source.find(".vaultrix-"), std::string::npos) << source;
    }
}

TEST_F(FolderWalk, MirrorsTheTreeWithThePrefixOnFileNamesOnly) {
    const auto out = (root / "out").string();
    const auto told = walk({ JobDirection::encrypt }, out);
    ASSERT_EQ(told.files.size(), 4u);
    EXPECT_EQ(told.files[0].second, out + "/a/b/加密过的deep.bin");
    EXPECT_EQ(told.files[2].second, out + "/a/加密过的" + gbk_name); // 0xB1 sorts before "加"
    EXPECT_EQ(told.files[3].second, out + "/加密过的top.txt");

    const auto beside = walk({ JobDirection::encrypt });
    EXPECT_EQ(beside.files[0].second, tree + "/a/b/加密过的deep.bin");

    const auto restored = walk({ JobDirection::decrypt, false, DecryptNaming::restore }, out);
    ASSERT_EQ(restored.files.size(), 1u);
    EXPECT_EQ(restored.files[0].second, out + "/a/old.txt");
}

TEST_F(FolderWalk, LeavesItsOutputFolderOutWhereItLiesInsideTheTree) {
    fs::create_directories(root / "tree/a/out/a");
    write_text(root / "tree/a/out/a/加密过的x.txt", "an output of an earlier run");
    write_text(root / "tree/a/out/a/y.txt", "not to be taken");
    const auto told = walk({ JobDirection::encrypt, true }, tree + "/a/out");
    for (const auto& source : told.sources()) {
        EXPECT_EQ(source.find("/out/"), std::string::npos) << source;
    }
    EXPECT_EQ(told.files.size(), 5u);
}

TEST(OutputFileName, AddsOrRestoresThePrefix) {
    struct Case {
        JobDirection direction;
        DecryptNaming naming;
        std::string name;
        std::string output;
    } const cases[] = {
        { JobDirection::encrypt, DecryptNaming::add_prefix, "x.txt", "加密过的x.txt" },
        { JobDirection::encrypt, DecryptNaming::restore, "加密过的x.txt", "加密过的加密过的x.txt" },
        { JobDirection::decrypt, DecryptNaming::add_prefix, "加密过的x.txt", "解密过的加密过的x.txt" },
        { JobDirection::decrypt, DecryptNaming::restore, "加密过的x.txt", "x.txt" },
        { JobDirection::decrypt, DecryptNaming::restore, "加密过的" + gbk_name, gbk_name },
        // Nothing after the prefix, or no prefix: the old naming, never an empty name.
        { JobDirection::decrypt, DecryptNaming::restore, "加密过的", "解密过的加密过的" },
        { JobDirection::decrypt, DecryptNaming::restore, "x.txt", "解密过的x.txt" },
    };
    for (const auto& c : cases) {
        EXPECT_EQ(output_file_name(c.direction, c.name, c.naming), c.output) << c.name;
    }
    EXPECT_EQ(output_file_path(JobDirection::decrypt, "out", "in/加密过的x", DecryptNaming::restore), "out/x");
}

TEST(HiddenJobFile, IsToldByItsNameAlone) {
    EXPECT_TRUE(is_hidden_job_file(".vaultrix-0123456789abcdef.tmp"));
    EXPECT_TRUE(is_hidden_job_file(".vaultrix-x.tmp"));
    EXPECT_FALSE(is_hidden_job_file("vaultrix-0123456789abcdef.tmp"));
    EXPECT_FALSE(is_hidden_job_file(".vaultrix-0123456789abcdef.tmp.txt"));
}

TEST_F(FolderWalk, MakesTheMirroredFoldersWithTheSourceFoldersModesLessTheUmask) {
    fs::permissions(root / "tree/a", fs::perms(0750));
    fs::permissions(root / "tree/a/b", fs::perms(0555)); // the owner may not write: the run must
    const mode_t old_umask = ::umask(027);
    MirroredFolders folders;
    const auto outcome = folders.make(tree, (root / "out").string(), "a/b");
    ::umask(old_umask);
    ASSERT_EQ(outcome, JobOutcome::success);
    const auto mode = [](const fs::path& path) {
        struct stat status { };
        ::stat(path.c_str(), &status);
        return status.st_mode & 07777;
    };
    EXPECT_EQ(mode(root / "out"), (mode(root / "tree") & 0777 & ~027u) | 0700);
    EXPECT_EQ(mode(root / "out/a"), 0750u);
    EXPECT_EQ(mode(root / "out/a/b"), 0750u); // 0555 with the owner's rights, less 027
    fs::permissions(root / "tree/a/b", fs::perms(0755));

    write_text(root / "file", "a file where a folder should be");
    EXPECT_EQ(make_mirrored_folders(tree, (root / "file").string(), "a"), JobOutcome::output_folder_missing);
}

// Removes a tree too deep for paths, one level at a time through descriptors.
void remove_deep(int parent, const char* name) {
    const int fd = ::openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW);
    if (fd >= 0) {
        if (DIR* folder = ::fdopendir(::dup(fd))) {
            std::vector<std::string> names;
            while (const dirent* entry = ::readdir(folder)) {
                if (std::string_view(entry->d_name) != "." && std::string_view(entry->d_name) != "..") {
                    names.emplace_back(entry->d_name);
                }
            }
            ::closedir(folder);
            for (const auto& child : names) {
                if (::unlinkat(fd, child.c_str(), 0) != 0) {
                    remove_deep(fd, child.c_str());
                }
            }
        }
        ::close(fd);
    }
    ::unlinkat(parent, name, AT_REMOVEDIR);
}

TEST_F(FolderWalk, ReportsAPathPastTheSystemsLimitAndGoesOn) {
    const std::string level(200, 'd');
    int fd = ::open(tree.c_str(), O_RDONLY | O_DIRECTORY);
    for (int depth = 0; depth < 25; ++depth) { // 25 x 201 bytes: past the 4096 of a path
        ASSERT_EQ(::mkdirat(fd, level.c_str(), 0755), 0);
        const int next = ::openat(fd, level.c_str(), O_RDONLY | O_DIRECTORY);
        ::close(fd);
        fd = next;
    }
    ::close(fd);
    const auto told = walk({ JobDirection::encrypt });
    EXPECT_EQ(told.files.size(), 4u);
    EXPECT_EQ(std::count_if(told.notices.begin(), told.notices.end(),
                  [](const auto& notice) { return notice.second == WalkNotice::too_deep; }),
        1);
    const int folder = ::open(tree.c_str(), O_RDONLY | O_DIRECTORY);
    remove_deep(folder, level.c_str());
    ::close(folder);
}

// A bind mount of a folder inside itself makes a loop that only device and inode can tell;
// mounting needs root and a mount namespace of the child's own.
TEST_F(FolderWalk, EntersABindMountLoopOnceAndSaysSo) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "a bind mount needs root";
    }
    fs::create_directory(root / "tree/a/b/again");
    const pid_t child = ::fork();
    if (child == 0) {
        if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0
            || ::mount((root / "tree/a").c_str(), (root / "tree/a/b/again").c_str(), nullptr, MS_BIND, nullptr) != 0) {
            ::_exit(3);
        }
        Told told;
        if (walk_folder_run(tree, std::nullopt, { JobDirection::encrypt }, told) != WalkStart::walked) {
            ::_exit(4);
        }
        const auto found = told.notices.find(tree + "/a/b/again");
        ::_exit(found != told.notices.end() && found->second == WalkNotice::loop && told.files.size() == 4 ? 0 : 5);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    if (WIFEXITED(status) && WEXITSTATUS(status) == 3) {
        GTEST_SKIP() << "no mount namespace here";
    }
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "child status " << status;
}

} // namespace
} // namespace vaultrix
