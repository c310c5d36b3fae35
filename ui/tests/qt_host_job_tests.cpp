// The jobs' messages as the user sees them: real modal message boxes of QtHost, each answered
// by the test as a user would, with its caption, text and buttons recorded.
#include "host/qt_host.h"
#include "test_support/file_test_names.h"
#include "test_support/modal_answerer.h"
#include "test_support/test_folder.h"
#include "ui/file_jobs.h"

#include <gtest/gtest.h>

#include <QApplication>

#include <string>
#include <vector>

namespace vaultrix {
namespace {

using namespace test_support::file_test_names;

std::vector<std::string> texts(const std::vector<test_support::ShownBox>& boxes) {
    std::vector<std::string> result;
    for (const auto& box : boxes) {
        EXPECT_EQ(box.caption.toStdString(), "信息：");
        EXPECT_EQ(box.buttons, 1);
        EXPECT_TRUE(box.modal);
        result.push_back(box.text.toStdString());
    }
    return result;
}

using Texts = std::vector<std::string>;

class QtHostJobs : public test_support::TestFolder {
protected:
    void SetUp() override {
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
    encrypt_file_job(host, source(), folder(), "abc", "ABC", des);
    EXPECT_EQ(texts(answerer.boxes), Texts { "两次密码不一致，请重新输入！" });
    EXPECT_TRUE(test_support::folder_entries(root / "out").empty());
}

TEST_F(QtHostJobs, SuccessShowsStartThenSuccess) {
    encrypt_file_job(host, source(), folder(), "中文密码", "中文密码", rc4);
    const auto sealed = root / "out" / "加密过的报告.doc";
    decrypt_file_job(host, sealed.string(), folder(), "中文密码", rc4);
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
    EXPECT_TRUE(test_support::folder_entries(root / "out").empty());
}

} // namespace
} // namespace vaultrix

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
