// The jobs' messages as the user sees them: real modal message boxes of QtHost, each answered
// by the test as a user would, with its caption, text and buttons recorded.
#include "host/qt_host.h"
#include "test_support/file_test_names.h"
#include "test_support/modal_answerer.h"
#include "test_support/test_folder.h"
#include "ui/file_jobs.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>

#include <string>
#include <vector>

namespace vaultrix {
namespace {

using namespace test_support::file_test_names;

// The encrypt and decrypt jobs run against a real QtHost while a ModalAnswerer answers the boxes
// and records them; the tests then compare the recorded texts and the files in the out folder. The
// first fixture presses OK throughout, and texts checks the look of its boxes while collecting
// their wording. The second fixture has no answerer, because its test must answer one question
// differently in each case. A QApplication made in main has to exist before any of this.
std::vector<std::string> texts(const std::vector<test_support::ShownBox>& boxes) {
    std::vector<std::string> result;
    for (const auto& box : boxes) {
        // EXPECT rather than ASSERT: the latter returns without a value, which a function with a
        // result does not allow. A wrong box is reported and its text still collected.
        EXPECT_EQ(box.caption.toStdString(), "信息：");
        EXPECT_EQ(box.buttons, 1);
        EXPECT_TRUE(box.modal);
        result.push_back(box.text.toStdString());
    }
    return result;
}

using Texts = std::vector<std::string>;

// Google Test builds a new fixture for each test, so the recorded boxes start empty; within one
// test they add up over several jobs, in the order shown.
class QtHostJobs : public test_support::TestFolder {
protected:
    void SetUp() override {
        // The base goes first, since the lines below need root.
        TestFolder::SetUp();
        fs::create_directory(root / "out");
        write_bytes(root / "报告.doc", data);
    }
    std::string source() const { return (root / "报告.doc").string(); }
    std::string folder() const { return (root / "out").string(); }

    const test_support::ByteVector data = sample_data(1000);
    host::QtHost host;
    test_support::ModalAnswerer answerer { test_support::press_ok };
};

TEST_F(QtHostJobs, MismatchShowsOnlyTheMismatchMessage) {
    // The passwords differ only in letter case, which must count as a mismatch. No start message
    // is expected, so the comparison comes before the job announces itself.
    encrypt_file_job(host, source(), folder(), "abc", "ABC", des);
    EXPECT_EQ(texts(answerer.boxes), Texts { "两次密码不一致，请重新输入！" });
    EXPECT_TRUE(test_support::folder_entries(root / "out").empty());
}

TEST_F(QtHostJobs, SuccessShowsStartThenSuccess) {
    encrypt_file_job(host, source(), folder(), "中文密码", "中文密码", rc4);
    const auto sealed = root / "out" / "加密过的报告.doc";
    decrypt_file_job(host, sealed.string(), folder(), "中文密码", rc4);
    // The outer parentheses keep the commas inside the braces from splitting the macro's
    // arguments. Decrypting adds its prefix and leaves the earlier one: 报告.doc becomes 加密过的报告.doc,
    // then 解密过的加密过的报告.doc.
    EXPECT_EQ(texts(answerer.boxes),
        (Texts { "加密开始！", "加密数据成功！\n输出文件：" + sealed.string(), "解密开始！",
            "解密数据成功！\n输出文件：" + (root / "out" / "解密过的加密过的报告.doc").string() }));
    EXPECT_EQ(read_bytes(root / "out" / "解密过的加密过的报告.doc"), data);
}

TEST_F(QtHostJobs, FailureShowsStartThenFailureWithItsReason) {
    encrypt_file_job(host, source(), (root / "absent").string(), "pw", "pw", des);
    decrypt_file_job(host, source(), folder(), "pw", des); // no DES container
    EXPECT_EQ(texts(answerer.boxes),
        (Texts { "加密开始！", "加密数据失败！\n输出文件夹不存在：" + (root / "absent" / "加密过的报告.doc").string(),
            "解密开始！", "解密数据失败！\n密码错误，或者不是本工具加密的文件。" }));
    // The second job had a folder it could write to, so an empty one shows that a failed
    // decryption leaves no partial output.
    EXPECT_TRUE(test_support::folder_entries(root / "out").empty());
}

// RC4 under a wrong password gives noise: the real question box asks, in the interface language,
// whether to keep it, with No the default. Enter (and Esc) keep everything as it was; Yes
// writes the result.
// The question's own answers, without the fixture's, which presses OK only.
class QtHostQuestion : public test_support::TestFolder {
protected:
    void SetUp() override {
        TestFolder::SetUp();
        fs::create_directory(root / "out");
    }
    std::string folder() const { return (root / "out").string(); }

    const test_support::ByteVector data = sample_data(1000);
    host::QtHost host;
};

TEST_F(QtHostQuestion, NoiseAsksWhetherToKeepItAndEnterKeepsEverythingAsItWas) {
    const auto sealed = root / "sealed";
    // Sealed directly, without a job, so the only boxes recorded are those of the decryption.
    write_bytes(sealed, encrypt_data(data, test_support::bytes_of("pw"), 2));
    const auto plain = root / "out" / "解密过的sealed";
    write_bytes(plain, test_support::bytes_of("earlier output"));
    const struct {
        const char* name;
        int key; // pressed in the question box; 0: its Yes button is clicked
        bool kept;
    } cases[] = {
        { "Enter", Qt::Key_Return, false },
        { "Esc", Qt::Key_Escape, false },
        { "Yes", 0, true },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Written anew for each case, so that finding these bytes afterwards means this case left
        // the file alone.
        write_bytes(plain, test_support::bytes_of("earlier output"));
        QString question_text;
        int question_buttons = 0;
        // Made inside the loop, so its messages belong to one case. It is declared after the
        // variables its lambda writes to, and so is destroyed before them.
        test_support::ModalAnswerer answers([&](QWidget* modal) {
            auto* box = qobject_cast<QMessageBox*>(modal);
            // The question is told from the plain messages by having no OK button; those messages
            // are simply confirmed.
            if (box == nullptr || box->button(QMessageBox::Ok) != nullptr) {
                test_support::press_ok(modal);
                return;
            }
            // Read before answering, as the answer closes the box. If no question came, the text
            // would stay empty and the count 0, and the checks below would fail.
            question_text = box->text();
            question_buttons = static_cast<int>(box->buttons().size());
            if (c.key != 0) {
                QTest::keyClick(box, static_cast<Qt::Key>(c.key));
            } else {
                for (auto* button : box->buttons()) {
                    // Found by role rather than caption, so a changed caption fails the check
                    // below instead of leaving the box unanswered.
                    if (box->buttonRole(button) == QMessageBox::YesRole) {
                        EXPECT_EQ(button->text(), QStringLiteral("&Keep it"));
                        button->click();
                    }
                }
            }
        });
        decrypt_file_job(host, sealed.string(), folder(), "other", 2, {}, 2);
        EXPECT_EQ(question_text.toStdString(),
            "The decrypted result looks like random data, not a file: the password is probably wrong.\n"
            "Keep the result anyway?");
        EXPECT_EQ(question_buttons, 2);
        // RC4 yields bytes under any password, so the expected noise can be worked out here and
        // compared exactly with what Yes wrote.
        const auto noise = decrypt_data(read_bytes(sealed), test_support::bytes_of("other"), 2);
        EXPECT_EQ(read_bytes(plain), c.kept ? noise : test_support::bytes_of("earlier output"));
        const auto last = answers.messages.back().toStdString();
        // Only the first line is compared, because what follows differs by case. With no line
        // break, find gives npos and substr takes the whole message.
        EXPECT_EQ(last.substr(0, last.find('\n')), c.kept ? "解密数据成功！" : "解密数据失败！");
        if (!c.kept) {
            EXPECT_TRUE(last.ends_with("The result looks like random data, not a file: the password is probably wrong; "
                                       "nothing was written."))
                << last;
        }
        // One entry means the result went to the existing name, with no second or temporary file
        // beside it.
        EXPECT_EQ(test_support::folder_entries(root / "out").size(), 1U);
    }
}

} // namespace
} // namespace vaultrix

// The test program has its own main because Qt widgets need a QApplication first, and it must live
// until the last test has ended.
int main(int argc, char** argv) {
    QApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
