// Output naming and the password's CP936 bytes.
#include "jobs/job_messages.h"
#include "jobs/output_naming.h"
#include "jobs/password_bytes.h"

#include <gtest/gtest.h>

#include <optional>

namespace vaultrix {
namespace {

// Both naming tables use these rows, but an empty folder means different things in them: passed
// straight to output_file_path it gives the root, while output_folder_for first turns it into the
// source's folder.
struct NamingCase {
    JobDirection direction;
    std::string_view folder;
    std::string_view source;
    std::string_view expected;
};

// The name is whatever follows the last slash, and folder, slash, prefix and name are joined
// without tidying: "/e/out/" gains a second slash. Decrypting puts its prefix before the
// encrypting one instead of removing it, so prefixes pile up.
TEST(OutputNaming, JoinsFolderPrefixAndNameAsTheyStand) {
    constexpr auto encrypt = JobDirection::encrypt;
    constexpr auto decrypt = JobDirection::decrypt;
    const NamingCase cases[] = {
        { encrypt, "/e/out", "/d/data/report.doc", "/e/out/加密过的report.doc" },
        { decrypt, "/e/plain", "/e/out/加密过的report.doc", "/e/plain/解密过的加密过的report.doc" },
        { encrypt, "/e/out/", "/d/a.txt", "/e/out//加密过的a.txt" }, // trailing separator kept
        { encrypt, "", "/d/a.txt", "/加密过的a.txt" }, // empty folder: the root
        { encrypt, "out", "report.doc", "out/加密过的report.doc" }, // no separator: whole path
        { encrypt, "out", "/d/dir/", "out/加密过的" }, // ends in a separator
        { encrypt, "out", "", "out/加密过的" }, // empty path
        { encrypt, "out", "C:\\dir\\file.txt", "out/加密过的C:\\dir\\file.txt" }, // backslash is no separator
        { decrypt, "/输出", "/数据/文件😀.txt", "/输出/解密过的文件😀.txt" },
    };
    for (const auto& c : cases) {
        EXPECT_EQ(output_file_path(c.direction, c.folder, c.source), c.expected) << c.source;
    }
}

// The two special results must stay distinct. "/c.txt" gives an empty folder because
// output_file_path adds the slash itself; a bare "c.txt" must give ".", since an empty folder
// would send its output to the root.
TEST(OutputNaming, SourceFolderIsThePartBeforeTheLastSeparator) {
    EXPECT_EQ(source_folder("/a/b/c.txt"), "/a/b");
    EXPECT_EQ(source_folder("c.txt"), ".");
    EXPECT_EQ(source_folder("/c.txt"), "");
    EXPECT_EQ(output_file_path(JobDirection::encrypt, source_folder("/c.txt"), "/c.txt"), "/加密过的c.txt");
}

// An empty folder with "in/加密过的a.txt" becomes "in", and the output lands beside its source.
TEST(OutputNaming, EmptyOutputFolderMeansTheSourcesFolder) {
    const NamingCase cases[] = {
        { JobDirection::encrypt, "", "/d/a.txt", "/d/加密过的a.txt" },
        { JobDirection::decrypt, "", "in/加密过的a.txt", "in/解密过的加密过的a.txt" },
        { JobDirection::encrypt, "", "a.txt", "./加密过的a.txt" }, // the working directory's
        { JobDirection::encrypt, "/e", "/d/a.txt", "/e/加密过的a.txt" }, // a folder given stays
    };
    for (const auto& c : cases) {
        EXPECT_EQ(output_file_path(c.direction, output_folder_for(c.folder, c.source), c.source), c.expected)
            << c.source;
    }
}

// An empty expected value means the text cannot be encoded; a present but zero-length Bytes is the
// successful result for an empty password.
struct PasswordCase {
    std::string_view text;
    std::optional<Bytes> expected;
};

// One character that cannot be encoded fails the whole text: "a©" gives no bytes at all, not the
// single byte of its "a".
TEST(PasswordBytes, EncodesAsCp936OrFails) {
    const PasswordCase cases[] = {
        { "中文密码", Bytes { 0xD6, 0xD0, 0xCE, 0xC4, 0xC3, 0xDC, 0xC2, 0xEB } },
        { "Secret1", Bytes { 'S', 'e', 'c', 'r', 'e', 't', '1' } }, { "", Bytes {} },
        { "€", Bytes { 0x80 } }, // as the Windows code page maps it
        { "é", Bytes { 0xA8, 0xA6 } }, // pinyin letters are in GBK
        { "Ж", Bytes { 0xA7, 0xA8 } }, { "😀", std::nullopt }, // outside the code page
        { "ÿ", std::nullopt }, { "ß", std::nullopt }, { "a©", std::nullopt },
        { std::string_view("a\0b", 3), std::nullopt }, // a zero-terminated text cannot carry it
        { "\xff", std::nullopt }, // no UTF-8
        { "\xe4\xb8", std::nullopt }, // a cut UTF-8 sequence
    };
    for (const auto& c : cases) {
        EXPECT_EQ(password_bytes(c.text), c.expected) << c.text;
    }
}

TEST(JobMessages, FailureKeepsTheFirstLineAndAddsAReason) {
    EXPECT_EQ(job_outcome_message(JobDirection::encrypt, JobOutcome::success), "加密数据成功！");
    EXPECT_EQ(job_outcome_message(JobDirection::decrypt, JobOutcome::success), "解密数据成功！");
    // The loop walks the numeric values between these two outcomes, both included, so an outcome
    // numbered outside them is not checked here.
    for (int value = static_cast<int>(JobOutcome::source_unreadable);
         value <= static_cast<int>(JobOutcome::des_file_for_rc4); ++value) {
        const auto outcome = static_cast<JobOutcome>(value);
        for (const auto direction : { JobDirection::encrypt, JobDirection::decrypt }) {
            const auto message = job_outcome_message(direction, outcome);
            const std::string first = direction == JobDirection::encrypt ? "加密数据失败！\n" : "解密数据失败！\n";
            // The compared part includes the line break. A message shorter than that is a plain
            // mismatch, as substr from 0 cannot throw.
            ASSERT_EQ(message.substr(0, first.size()), first) << value;
            // Anything beyond the first line counts as the reason; its wording is not compared.
            EXPECT_GT(message.size(), first.size()) << value;
        }
    }
}

} // namespace
} // namespace vaultrix
