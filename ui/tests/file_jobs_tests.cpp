// The jobs' message sequence and password handling, through a host that records every message.
#include "jobs/job_progress.h"
#include "jobs/password_bytes.h"
#include "test_support/file_test_names.h"
#include "test_support/recording_host.h"
#include "test_support/test_folder.h"
#include "ui/control_names.h"
#include "ui/file_jobs.h"
#include "ui/main_window.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <new>
#include <stdexcept>
#include <vector>

namespace vaultrix {
namespace {

using namespace test_support::file_test_names;
using test_support::RecordingHost;

using Messages = std::vector<std::string>;

class FileJobs : public test_support::TestFolder {
protected:
    std::string source() const { return (root / "data.bin").string(); }
    std::string folder() const { return (root / "out").string(); }
    fs::path encrypted() const { return root / "out" / "加密过的data.bin"; }
    // The success message, which names the output written on its second line.
    static std::string encrypted_into(const fs::path& output) { return "加密数据成功！\n输出文件：" + output.string(); }
    static std::string decrypted_into(const fs::path& output) { return "解密数据成功！\n输出文件：" + output.string(); }

    void SetUp() override {
        TestFolder::SetUp();
        fs::create_directory(root / "out");
        write_bytes(source(), data);
    }

    const test_support::ByteVector data = sample_data(123);
    RecordingHost host;
};

TEST_F(FileJobs, ConfirmationMismatchShowsOnlyItsMessage) {
    struct Case {
        const char* password;
        const char* confirmation;
    };
    for (const auto& c : { Case { "secret", "Secret" }, Case { "😀", "x" }, Case { "abc", "" } }) {
        host.messages.clear();
        encrypt_file_job(host, source(), folder(), c.password, c.confirmation, des);
        EXPECT_EQ(host.messages, Messages { "两次密码不一致，请重新输入！" }) << c.password;
    }
    EXPECT_TRUE(folder_entries(root / "out").empty());
}

TEST_F(FileJobs, UnusablePasswordStopsBeforeTheStart) {
    encrypt_file_job(host, source(), folder(), "ÿ", "ÿ", des);
    decrypt_file_job(host, source(), folder(), "密码😀", rc4);
    EXPECT_EQ(host.messages,
        (Messages { "密码中含有无法使用的字符，请重新输入！", "密码中含有无法使用的字符，请重新输入！" }));
    EXPECT_TRUE(folder_entries(root / "out").empty());
}

TEST_F(FileJobs, EncryptKeysOnTheCp936BytesAndReportsSuccess) {
    encrypt_file_job(host, source(), folder(), "中文密码", "中文密码", no_algorithm_chosen);
    EXPECT_EQ(host.messages, (Messages { "加密开始！", encrypted_into(encrypted()) }));
    const Bytes key { 0xD6, 0xD0, 0xCE, 0xC4, 0xC3, 0xDC, 0xC2, 0xEB };
    EXPECT_EQ(read_bytes(encrypted()), encrypt_data(data, key, no_algorithm_chosen));
}

TEST_F(FileJobs, EmptyPasswordsPassTheCheckAndDecryptBack) {
    encrypt_file_job(host, source(), folder(), "", "", rc4);
    fs::rename(encrypted(), root / "sealed");
    decrypt_file_job(host, (root / "sealed").string(), folder(), "", rc4);
    EXPECT_EQ(host.messages,
        (Messages { "加密开始！", encrypted_into(encrypted()), "解密开始！",
            decrypted_into(root / "out" / "解密过的sealed") }));
    EXPECT_EQ(read_bytes(root / "out" / "解密过的sealed"), data);
}

TEST_F(FileJobs, StartMessageComesBeforeTheSourceIsRead) {
    fs::remove(source());
    // The source appears only while the start message is up: the job must read it afterwards.
    host.on_message = [&](std::string_view text) {
        if (text == "加密开始！") {
            write_bytes(source(), data);
        }
    };
    encrypt_file_job(host, source(), folder(), "pw", "pw", des);
    EXPECT_EQ(host.messages, (Messages { "加密开始！", encrypted_into(encrypted()) }));
    EXPECT_EQ(read_bytes(encrypted()), encrypt_data(data, bytes_of("pw"), des));
}

TEST_F(FileJobs, FailureNamesTheReasonOnTheSecondLine) {
    decrypt_file_job(host, source(), folder(), "pw", des); // plain data, no DES container
    encrypt_file_job(host, (root / "absent").string(), folder(), "pw", "pw", des);
    EXPECT_EQ(host.messages,
        (Messages { "解密开始！", "解密数据失败！\n密码错误，或者不是本工具加密的文件。", "加密开始！",
            "加密数据失败！\n无法读取源文件：" + (root / "absent").string() }));
    EXPECT_TRUE(folder_entries(root / "out").empty());
}

// A source that cannot be read and an output that cannot be written are named by the absolute
// path the job tried, relative paths taken in the working directory; the reason speaks the
// interface language, the first line stays Simplified Chinese.
TEST_F(FileJobs, FailureNamesThePathItTriedInTheInterfaceLanguage) {
    const auto start = fs::current_path();
    fs::current_path(root);
    encrypt_file_job(host, "in/absent.txt", "out", "pw", "pw", des, {}, 2);
    encrypt_file_job(host, "data.bin", "missing", "pw", "pw", des, {}, 1);
    decrypt_file_job(host, "data.bin", "out", "pw", des, {}, 2); // no path to name
    fs::current_path(start);
    EXPECT_EQ(host.messages,
        (Messages { "加密开始！\nEncryption has started.",
            "加密数据失败！\nEncryption failed. The source file cannot be read: " + (root / "in/absent.txt").string(),
            "加密开始！\n加密開始！",
            "加密数据失败！\n加密資料失敗。輸出資料夾不存在：" + (root / "missing/加密过的data.bin").string(),
            "解密开始！\nDecryption has started.",
            "解密数据失败！\nDecryption failed. Wrong password, or not a file of this tool." }));
}

// A DES file decrypted with RC4 chosen would become noise over a good output: refused before
// the output is touched, with the reason and what to choose. A real RC4 file still decrypts.
TEST_F(FileJobs, RcFourChosenForADesFileIsRefusedAndKeepsTheOutput) {
    const auto sealed = root / "sealed";
    write_bytes(sealed, encrypt_data(data, bytes_of("pw"), des));
    const auto plain = root / "out" / "解密过的sealed";
    write_bytes(plain, data);
    decrypt_file_job(host, sealed.string(), folder(), "pw", rc4);
    EXPECT_EQ(
        host.messages, (Messages { "解密开始！", "解密数据失败！\n这是用此密码加密的 DES 文件，请选择 DES 解密。" }));
    EXPECT_EQ(read_bytes(plain), data);
    EXPECT_EQ(folder_entries(root / "out").size(), 1U);

    // Under another password it is no DES file of that password: RC4 goes ahead, into noise
    // that only a Yes to the question keeps.
    host.messages.clear();
    host.answer_yes = true;
    decrypt_file_job(host, sealed.string(), folder(), "other", rc4);
    host.answer_yes = false;
    EXPECT_EQ(host.messages, (Messages { "解密开始！", decrypted_into(plain) }));
    EXPECT_EQ(read_bytes(plain), decrypt_data(read_bytes(sealed), bytes_of("other"), rc4));
    write_bytes(sealed, encrypt_data(data, bytes_of("pw"), rc4));
    host.messages.clear();
    decrypt_file_job(host, sealed.string(), folder(), "pw", rc4);
    EXPECT_EQ(host.messages, (Messages { "解密开始！", decrypted_into(plain) }));
    EXPECT_EQ(read_bytes(plain), data);
}

TEST_F(FileJobs, EmptyOutputFolderMeansTheSourcesFolder) {
    encrypt_file_job(host, source(), "", "pw", "pw", rc4);
    EXPECT_EQ(host.messages, (Messages { "加密开始！", encrypted_into(root / "加密过的data.bin") }));
    EXPECT_EQ(read_bytes(root / "加密过的data.bin"), encrypt_data(data, bytes_of("pw"), rc4));
    EXPECT_TRUE(folder_entries(root / "out").empty());
}

// Runs the job between the start message and the outcome, as a window's host does, and records
// it there; `cancel` asks the job to stop before it starts, as Cancel pressed at once would.
// `thrown`, when set, is thrown instead of running the job, as a host passes on what its worker
// threw.
class ProgressHost final : public RecordingHost {
public:
    bool cancel = false;
    std::function<void()> thrown;

    void run_with_progress(
        JobProgress& progress, const host::ProgressTexts& texts, const std::function<void()>& work) override {
        calls.push_back("progress " + std::string(texts.title) + " " + std::string(texts.working));
        if (cancel) {
            progress.request_cancel();
        }
        if (thrown) {
            thrown();
        }
        work();
        const auto snapshot = progress.snapshot();
        calls.push_back("progress done " + std::to_string(snapshot.done) + " of " + std::to_string(snapshot.total));
    }
};

TEST_F(FileJobs, JobRunsThroughTheHostsProgressAndCancelLeavesTheOutputAlone) {
    ProgressHost window;
    write_bytes(encrypted(), bytes_of("an earlier output"));
    const host::ProgressTexts encrypting { "正在加密", "正在准备…", "正在加密文件…", "正在写入磁盘…", "正在取消…",
        "已处理：", "速度：", "剩余时间：", "取消" };
    window.cancel = true;
    encrypt_file_job(window, source(), folder(), "pw", "pw", rc4, encrypting);
    EXPECT_EQ(window.calls,
        (std::vector<std::string> { "message 加密开始！", "progress 正在加密 正在加密文件…", "progress done 0 of 123",
            "message 加密数据失败！\n已取消，输出文件未改动。" }));
    EXPECT_EQ(read_bytes(encrypted()), bytes_of("an earlier output"));
    EXPECT_EQ(folder_entries(root / "out").size(), 1U);

    // Not cancelled, the job counts every byte and replaces the output.
    window.cancel = false;
    window.calls.clear();
    encrypt_file_job(window, source(), folder(), "pw", "pw", rc4, encrypting);
    EXPECT_EQ(window.calls,
        (std::vector<std::string> { "message 加密开始！", "progress 正在加密 正在加密文件…", "progress done 123 of 123",
            "message " + encrypted_into(encrypted()) }));
    EXPECT_EQ(read_bytes(encrypted()), encrypt_data(data, bytes_of("pw"), rc4));
}

TEST_F(FileJobs, AnExceptionFromTheJobIsAFailureWithItsMessage) {
    write_bytes(encrypted(), bytes_of("an earlier output"));
    const struct {
        const char* name;
        std::function<void()> thrown;
        const char* message;
    } cases[] = {
        { "std::runtime_error", [] { throw std::runtime_error("in the worker"); },
            "message 加密数据失败！\n任务因意外错误而停止，输出文件未改动。" },
        { "not a std::exception", [] { throw 42; }, "message 加密数据失败！\n任务因意外错误而停止，输出文件未改动。" },
        { "std::bad_alloc", [] { throw std::bad_alloc(); },
            "message 加密数据失败！\n内存不足，无法为任务分配缓冲区。" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ProgressHost window;
        window.thrown = c.thrown;
        encrypt_file_job(window, source(), folder(), "pw", "pw", rc4);
        EXPECT_EQ(window.calls, (std::vector<std::string> { "message 加密开始！", "progress  ", c.message }));
        EXPECT_EQ(read_bytes(encrypted()), bytes_of("an earlier output"));
        EXPECT_EQ(folder_entries(root / "out").size(), 1U);
    }
}

// The buttons hand their jobs the password boxes as SecretText, which is wiped when it goes;
// never as plain texts, whose copies would stay in freed memory and, when short, on the stack.
TEST_F(FileJobs, ButtonsReadThePasswordBoxesOnlyAsSecretText) {
    namespace name = ui::name;
    host.property(name::encrypt_source_box, host::Property::text) = source();
    host.property(name::encrypt_output_box, host::Property::text) = folder();
    host.property(name::encrypt_password_box, host::Property::text) = "中文密码";
    host.property(name::encrypt_confirm_box, host::Property::text) = "中文密码";
    ui::run_encrypt_job(host, ui::ProgramState {});
    host.property(name::decrypt_source_box, host::Property::text) = encrypted().string();
    host.property(name::decrypt_output_box, host::Property::text) = folder();
    host.property(name::decrypt_password_box, host::Property::text) = "中文密码";
    ui::run_decrypt_job(host, ui::ProgramState {});
    EXPECT_EQ(host.messages,
        (Messages { "加密开始！", encrypted_into(encrypted()), "解密开始！",
            decrypted_into(root / "out" / "解密过的加密过的data.bin") }));
    EXPECT_EQ(read_bytes(root / "out" / "解密过的加密过的data.bin"), data);
    for (const auto box : { name::encrypt_password_box, name::encrypt_confirm_box, name::decrypt_password_box }) {
        const auto calls_for
            = [&](const std::string& call) { return std::count(host.calls.begin(), host.calls.end(), call); };
        EXPECT_EQ(calls_for("read secret " + std::string(box)), 1) << box;
        EXPECT_EQ(calls_for("read " + std::string(box) + " text"), 0) << box;
    }
}

// A SecretText keeps its bytes as it grows, hands them over when moved, and zeros them in place.
TEST(SecretText, GrowsMovesAndWipesInPlace) {
    const std::string_view typed = "中文密码 and well over sixteen bytes, so that it grows twice";
    host::SecretText text;
    for (const char byte : typed) {
        text.push_back(byte);
    }
    EXPECT_EQ(text.view(), typed);
    host::SecretText moved = std::move(text);
    EXPECT_TRUE(text.view().empty());
    EXPECT_EQ(moved.view(), typed);
    const char* bytes = moved.view().data();
    moved.wipe();
    EXPECT_TRUE(moved.view().empty());
    EXPECT_TRUE(std::all_of(bytes, bytes + typed.size(), [](char byte) { return byte == 0; }));
}

} // namespace
} // namespace vaultrix
