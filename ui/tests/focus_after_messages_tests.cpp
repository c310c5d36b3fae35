// Where the keyboard focus is when the user has to type next: in the first password box after
// the message that the two passwords differ, and in the page's password box when the program was
// opened with a file.
#include "window_test_support.h"

#include <QLineEdit>

using vaultrix::ui::testing::ModalAnswerer;
using vaultrix::ui::testing::press_ok;
using vaultrix::ui::testing::ProgramUnderTest;
namespace ui = vaultrix::ui;
namespace name = vaultrix::ui::name;

class FocusAfterMessagesTest : public QObject {
    Q_OBJECT

private slots:
    void password_mismatch_returns_to_the_first_password_box();
    // Qt Test does not run this slot as a test: the `_data` suffix makes it the row source of the
    // slot named before the suffix, so the two names must change together.
    void command_line_file_puts_the_focus_in_the_password_box_data();
    void command_line_file_puts_the_focus_in_the_password_box();
};

void FocusAfterMessagesTest::password_mismatch_returns_to_the_first_password_box() {
    ProgramUnderTest program;
    program.control<QLineEdit>(name::encrypt_password_box)->setText(QStringLiteral("abc"));
    program.control<QLineEdit>(name::encrypt_confirm_box)->setText(QStringLiteral("abd"));
    QWidget* encrypt = program.control(name::encrypt_button);
    // Focus starts on the button, so the last check cannot pass merely because the focus never
    // left the password box.
    encrypt->setFocus();
    {
        // Must exist before the key press, since the message is expected to be recorded by the
        // time keyClick returns.
        ModalAnswerer answerer(press_ok);
        QTest::keyClick(encrypt, Qt::Key_Space);
        QCOMPARE(answerer.messages, QStringList { QStringLiteral("两次密码不一致，请重新输入！") });
    }
    // Retries while events are processed, so a focus change that arrives late still counts. The
    // window's own focusWidget() is asked because it holds even when the window is not active.
    QTRY_COMPARE(program.window->focusWidget(), program.control(name::encrypt_password_box));
}

void FocusAfterMessagesTest::command_line_file_puts_the_focus_in_the_password_box_data() {
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("box");
    // data() passes no length, so the name constants must end in a null character.
    QTest::addRow("a file to encrypt") << "/home/u/报告.txt" << QString::fromUtf8(name::encrypt_password_box.data());
    QTest::addRow("an encrypted file") << "/home/u/加密过的报告.txt"
                                       << QString::fromUtf8(name::decrypt_password_box.data());
}

void FocusAfterMessagesTest::command_line_file_puts_the_focus_in_the_password_box() {
    QFETCH(QString, file);
    QFETCH(QString, box);
    ProgramUnderTest program;
    ui::open_command_line_file(program.host, file.toStdString());
    QTRY_COMPARE(program.window->focusWidget(), program.control(box.toStdString()));
}

QTEST_MAIN(FocusAfterMessagesTest)
#include "focus_after_messages_tests.moc"
