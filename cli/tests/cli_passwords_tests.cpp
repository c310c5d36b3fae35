// Where vaultrix-cli takes the password from and what it does with a wrong or missing one: a
// password file, a password input that never came, and a DES container not taken for RC4.
#include "cipher/password_cipher.h"
#include "cli_process.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vaultrix::cli_testing {
namespace {

TEST_F(CliProcess, PasswordFileRc4AndOutputFolderRoundTrip) {
    fs::create_directory(root / "out");
    write_text(root / "pw.txt", "中文密码\n");
    const auto password_file = (root / "pw.txt").string();
    const auto out = (root / "out").string();
    const auto encrypted = run(
        { "encrypt", "--algorithm", "rc4", "--password-file", password_file, "--output-folder", out, "plain.txt" });
    ASSERT_EQ(encrypted.status, 0) << encrypted.err;
    const auto sealed = root / "out" / "加密过的plain.txt";
    const Bytes key { 0xD6, 0xD0, 0xCE, 0xC4, 0xC3, 0xDC, 0xC2, 0xEB }; // the CP936 bytes
    EXPECT_EQ(decrypt_data(read_bytes(sealed), key, rc4), read_bytes(work("plain.txt")));

    const auto decrypted = run({ "decrypt", "--algorithm=rc4", "--password-file=" + password_file,
        "--output-folder=" + out, sealed.string() });
    ASSERT_EQ(decrypted.status, 0) << decrypted.err;
    EXPECT_EQ(read_bytes(root / "out" / "解密过的加密过的plain.txt"), read_bytes(work("plain.txt")));
}

// "--password-file -" is standard input, as "-" is for most tools' file options: the same first
// line --password-stdin takes, from a pipe or a file; standard input can then be no source.
TEST_F(CliProcess, PasswordFileDashIsStandardInput) {
    const Bytes key { 0xD6, 0xD0, 0xCE, 0xC4 }; // "中文" in CP936
    const auto expected = encrypt_data(read_bytes(work("plain.txt")), key, rc4_algorithm);
    for (const auto* option : { "--password-file", "--password-file=-" }) {
        for (const bool pipe : { true, false }) {
            SCOPED_TRACE(std::string(option) + (pipe ? " from a pipe" : " from a file"));
            std::vector<std::string> arguments { "encrypt", "-f", "--algorithm", "rc4", option };
            if (std::string_view(option) == "--password-file") {
                arguments.emplace_back("-");
            }
            arguments.emplace_back("plain.txt");
            const auto result = run(arguments, { "中文\nnot the password\n", "", pipe });
            ASSERT_EQ(result.status, 0) << result.err;
            EXPECT_EQ(read_bytes(work("加密过的plain.txt")), expected);
        }
    }
    const auto both = run({ "encrypt", "--password-file", "-", "-o", "out", "-" }, { "pw\n" });
    EXPECT_EQ(both.status, 2);
    EXPECT_NE(both.err.find("standard input cannot be both the source and the password"), std::string::npos)
        << both.err;
}

TEST_F(CliProcess, PasswordFailuresExitWithOneAndWriteNothing) {
    write_text(work("sealed"), text_of(encrypt_data(bytes_of("data"), bytes_of("right"), des)));
    const auto wrong = run({ "decrypt", "--password-stdin", "sealed" }, { "wrong\n" });
    EXPECT_EQ(wrong.status, 1);
    EXPECT_EQ(wrong.err, "sealed: not decrypted: wrong password, or not a file of this tool\n");
    const auto unusable = run({ "encrypt", "--password-stdin", "plain.txt" }, { "ÿ\n" });
    EXPECT_EQ(unusable.status, 1);
    const auto missing_file = run({ "encrypt", "--password-file", "absent", "plain.txt" });
    EXPECT_EQ(missing_file.status, 1);
    EXPECT_EQ(std::distance(fs::directory_iterator(root / "work"), fs::directory_iterator()), 3);

    const auto right = run({ "decrypt", "--password-stdin", "sealed" }, { "right" });
    EXPECT_EQ(right.status, 0) << right.err;
    EXPECT_EQ(read_bytes(work("解密过的sealed")), bytes_of("data"));
}

// A password input that ends before its first byte, never ends, or holds a NUL byte is no
// password: the call fails at once and writes nothing. An empty line is the empty password.
TEST_F(CliProcess, PasswordInputThatNeverCameIsNoPassword) {
    write_text(root / "empty", "");
    write_text(root / "long", std::string(1 << 20, 'y'));
    struct Case {
        std::vector<std::string> options;
        Input input;
        std::string message;
    };
    const Case cases[] = {
        { { "--password-stdin" }, { "" }, "vaultrix-cli: no password: standard input ended before its first byte\n" },
        { { "--password-stdin" }, { "", "", true }, "standard input ended before its first byte" },
        { { "--password-file", (root / "empty").string() }, {}, "ended before its first byte" },
        { { "--password-stdin" }, { "", "/dev/zero" }, "holds a NUL byte" },
        { { "--password-stdin" }, { "", (root / "long").string() }, "is longer than 4096 bytes" },
        { { "--password-stdin" }, { std::string("pw\0rd\n", 6) }, "holds a NUL byte" },
        { { "--password-file", (root / "absent").string() }, {}, "absent': No such file or directory" },
        { { "--password-file", root.string() }, {},
            "cannot read the password from the file '" + root.string() + "': Is a directory" },
    };
    for (const auto& c : cases) {
        auto arguments = c.options;
        arguments.insert(arguments.begin(), "encrypt");
        arguments.push_back("plain.txt");
        const auto result = run(arguments, c.input);
        EXPECT_EQ(result.status, 1) << c.message;
        EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
        EXPECT_FALSE(fs::exists(work("加密过的plain.txt"))) << c.message;
    }

    const auto empty_line = run({ "encrypt", "--algorithm", "rc4", "--password-stdin", "plain.txt" }, { "\n" });
    ASSERT_EQ(empty_line.status, 0) << empty_line.err;
    EXPECT_EQ(decrypt_data(read_bytes(work("加密过的plain.txt")), {}, rc4), read_bytes(work("plain.txt")));
}

// A file that opens as a DES container under the password is no RC4 file, however likely that
// is by chance (once in 2^29): decrypting it by RC4 is refused unless --no-des-check is given.
TEST_F(CliProcess, DesContainerIsNotDecryptedAsRc4) {
    const auto plain = read_bytes(work("报告 Отчёт.bin"));
    const auto sealed = encrypt_data(plain, bytes_of("pw"), des);
    write_text(work("sealed"), text_of(sealed));
    const auto refused = run({ "decrypt", "--algorithm", "rc4", "--password-stdin", "sealed" }, { "pw\n" });
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.err,
        "sealed: not decrypted: it opens as a DES container under this password; "
        "decrypt it with --algorithm des, or give --no-des-check\n");
    EXPECT_FALSE(fs::exists(work("解密过的sealed")));
    // The same file as standard input (`< sealed`) is checked as well.
    const auto from_input
        = run({ "decrypt", "--algorithm", "rc4", "--password-file", (root / "pw").string(), "-o", "out", "-" },
            { "", work("sealed").string() });
    EXPECT_EQ(from_input.status, 1);
    EXPECT_EQ(from_input.err,
        "standard input: not decrypted: it opens as a DES container under this password; "
        "decrypt it with --algorithm des, or give --no-des-check\n");
    EXPECT_FALSE(fs::exists(work("out")));

    // Under another password it is no container: RC4 goes ahead (into noise, which only
    // --no-content-check writes).
    const auto other
        = run({ "decrypt", "--algorithm", "rc4", "--no-content-check", "--password-stdin", "sealed" }, { "other\n" });
    EXPECT_EQ(other.status, 0) << other.err;
    EXPECT_EQ(read_bytes(work("解密过的sealed")), decrypt_data(sealed, bytes_of("other"), rc4));

    const auto forced = run(
        { "decrypt", "--algorithm", "rc4", "--no-des-check", "--no-content-check", "-f", "--password-stdin", "sealed" },
        { "pw\n" });
    EXPECT_EQ(forced.status, 0) << forced.err;
    EXPECT_EQ(read_bytes(work("解密过的sealed")), decrypt_data(sealed, bytes_of("pw"), rc4));
}

} // namespace
} // namespace vaultrix::cli_testing
