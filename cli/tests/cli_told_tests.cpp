// What vaultrix-cli tells of a result that is not the plaintext: RC4 noise under a wrong
// password refused (and written all the same with --no-content-check), a cut DES file and
// stream, a stream that goes on past its end, the RC4 hint for DES, and `test`.
#include "cipher/password_cipher.h"
#include "cli_process.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vaultrix::cli_testing {
namespace {

// A file of a type libmagic names: a PDF's start with lines of varied bytes after it.
std::string pdf_like(std::size_t size) {
    return "%PDF-1.4\n" + sample_text(size, 3);
}

TEST_F(CliProcess, Rc4UnderAWrongPasswordIsRefusedUnlessTheCheckIsOff) {
    const auto plain = pdf_like(200'000);
    write_text(work("sealed"), text_of(encrypt_data(bytes_of(plain), bytes_of("pw"), 2)));
    write_text(work("out"), "earlier output");
    write_text(root / "bad", "wrong\n");
    const auto bad = (root / "bad").string();

    const auto refused = run({ "decrypt", "--algorithm", "rc4", "--password-file", bad, "-f", "-o", "out", "sealed" });
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.err,
        "sealed: not decrypted: the result looks like random data, not a file: the password is probably wrong; "
        "nothing was written\n");
    EXPECT_EQ(read_text(work("out")), "earlier output");

    // Into standard output not a byte goes out.
    const auto into_pipe = run({ "decrypt", "--algorithm", "rc4", "--password-file", bad, "-o", "-", "sealed" });
    EXPECT_EQ(into_pipe.status, 1);
    EXPECT_TRUE(into_pipe.out.empty());

    const auto forced = run(
        { "decrypt", "--algorithm", "rc4", "--no-content-check", "--password-file", bad, "-f", "-o", "out", "sealed" });
    EXPECT_EQ(forced.status, 0) << forced.err;
    EXPECT_EQ(read_bytes(work("out")), decrypt_data(read_bytes(work("sealed")), bytes_of("wrong"), 2));

    const auto right = run(
        { "decrypt", "--algorithm", "rc4", "--password-file", (root / "pw").string(), "-f", "-o", "out", "sealed" });
    EXPECT_EQ(right.status, 0) << right.err;
    EXPECT_EQ(read_text(work("out")), plain);
}

TEST_F(CliProcess, CutDesFilesAndStreamsAreToldAsIncomplete) {
    const auto sealed = text_of(encrypt_data(bytes_of(sample_text(300'000, 4)), bytes_of("pw"), 1));
    const auto cut = sealed.substr(0, sealed.size() - 4096);
    write_text(work("cut.des"), cut);
    const auto pw = (root / "pw").string();
    const auto expected = "the file is incomplete: it holds " + std::to_string(cut.size()) + " of the "
        + std::to_string(sealed.size()) + " bytes it should (or the password is wrong)\n";

    const auto file = run({ "decrypt", "--password-file", pw, "-o", "out", "cut.des" });
    EXPECT_EQ(file.status, 1);
    EXPECT_EQ(file.err, "cut.des: not decrypted: " + expected);
    EXPECT_FALSE(fs::exists(work("out")));

    const auto stream = run({ "decrypt", "--password-file", pw, "-o", "-", "-" }, { cut, "", true });
    EXPECT_EQ(stream.status, 1);
    EXPECT_EQ(stream.err, "standard input: not decrypted: " + expected);
}

// The table's case: a container followed by endless bytes. The job stops at the first byte past
// the container, with the outcome a file with bytes past its end gets.
TEST_F(CliProcess, ADesStreamWithEndlessBytesAfterItStopsByItself) {
    const auto sealed = text_of(encrypt_data(bytes_of(sample_text(100'000, 6)), bytes_of("pw"), 1));
    const auto pw = (root / "pw").string();
    auto started = start({ "decrypt", "--password-file", pw, "-o", "out", "-" }, { "", "", true });
    feed(started, sealed);
    const std::string zeros(1 << 16, '\0');
    for (int i = 0; i < 64 && feed(started, zeros); ++i) { }
    const auto result = finish(started);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, "standard input: not decrypted: wrong password, or not a file of this tool\n");
    EXPECT_FALSE(fs::exists(work("out")));
}

TEST_F(CliProcess, DesDecryptionOfAnRc4FileHintsAtRc4) {
    write_text(work("sealed"), text_of(encrypt_data(bytes_of(pdf_like(10'000)), bytes_of("pw"), 2)));
    const auto hinted = run({ "decrypt", "--password-file", (root / "pw").string(), "sealed" });
    EXPECT_EQ(hinted.status, 1);
    EXPECT_EQ(hinted.err,
        "sealed: not decrypted: wrong password, or not a file of this tool, or it was encrypted by RC4: give "
        "--algorithm rc4\n");
}

// `test` says per source what it holds, writes nothing, and exits 0 only when every source
// looks right.
TEST_F(CliProcess, TestSaysWhatEachSourceHoldsAndWritesNothing) {
    const auto plain = pdf_like(100'000);
    const auto des_file = encrypt_data(bytes_of(plain), bytes_of("pw"), 1);
    write_text(work("good.des"), text_of(des_file));
    write_text(work("cut.des"), text_of(des_file).substr(0, des_file.size() - 4096));
    write_text(work("good.rc4"), text_of(encrypt_data(bytes_of(plain), bytes_of("pw"), 2)));
    write_text(work("other.rc4"), text_of(encrypt_data(bytes_of(plain), bytes_of("other"), 2)));
    const auto before = work_files();
    const auto pw = (root / "pw").string();

    const auto des = run({ "test", "--password-file", pw, "good.des", "cut.des", "good.rc4" });
    EXPECT_EQ(des.status, 1);
    EXPECT_EQ(des.out,
        "good.des: opens with this password (DES, " + std::to_string(plain.size())
            + " bytes)\n"
              "cut.des: incomplete ("
            + std::to_string(des_file.size() - 4096) + " of " + std::to_string(des_file.size())
            + " bytes)\n"
              "good.rc4: wrong password, or not a file of this tool, or it was encrypted by RC4: give --algorithm "
              "rc4\n");
    EXPECT_EQ(run({ "test", "--password-stdin", "good.des" }, { "other\n" }).out, "good.des: wrong password\n");

    const auto rc4 = run({ "test", "--algorithm", "rc4", "--password-file", pw, "good.rc4", "other.rc4" });
    EXPECT_EQ(rc4.status, 1);
    EXPECT_EQ(rc4.out,
        "good.rc4: RC4: decrypts to PDF document, version 1.4\n"
        "other.rc4: RC4: decrypts to random-looking data: the password is probably wrong\n");

    const auto all_right = run({ "test", "-q", "--password-file", pw, "-" }, { text_of(des_file) });
    EXPECT_EQ(all_right.status, 0) << all_right.err;
    EXPECT_EQ(all_right.out, "");
    EXPECT_EQ(work_files(), before);
    EXPECT_EQ(run({ "test", "-o", "x", "good.des" }).status, 2);
}

// `test -r` takes the files a folder run would decrypt, and writes nothing beside them.
TEST_F(CliProcess, TestOverAFolderTakesWhatDecryptionWould) {
    fs::create_directories(work("tree/sub"));
    write_text(work("tree/plain.txt"), "not encrypted");
    write_text(work("tree/加密过的a.txt"), text_of(encrypt_data(bytes_of(pdf_like(3000)), bytes_of("pw"), 1)));
    write_text(work("tree/sub/加密过的b.txt"), text_of(encrypt_data(bytes_of(pdf_like(2000)), bytes_of("other"), 1)));
    const auto before = work_files();
    const auto result = run({ "test", "-r", "--password-file", (root / "pw").string(), "tree" });
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out,
        "tree/sub/加密过的b.txt: wrong password\n"
        "tree/加密过的a.txt: opens with this password (DES, 3009 bytes)\n");
    EXPECT_EQ(work_files(), before);
}

} // namespace
} // namespace vaultrix::cli_testing
