// The main window's password boxes: stars on the screen, the text kept, and a password that cannot
// be encoded is unusable.
#include "main_window_test.h"

#include <QStyle>

void MainWindowTest::password_boxes_show_stars_and_keep_the_text() {
    ProgramUnderTest program;
    for (std::string_view control :
        { name::encrypt_password_box, name::encrypt_confirm_box, name::decrypt_password_box }) {
        auto* box = program.control<QLineEdit>(control);
        QCOMPARE(box->echoMode(), QLineEdit::Password);
        QCOMPARE(box->style()->styleHint(QStyle::SH_LineEdit_PasswordCharacter, nullptr, box), int('*'));
    }
    QCOMPARE(program.control<QLineEdit>(name::encrypt_source_box)->echoMode(), QLineEdit::Normal);
    program.control(name::encrypt_password_box)->setFocus();
    QTest::keyClicks(program.control(name::encrypt_password_box), QStringLiteral("pa55"));
    QCOMPARE(program.host.read_property(ui::main_control(name::encrypt_password_box), vaultrix::host::Property::text),
        "pa55");
}

void MainWindowTest::password_with_a_lone_surrogate_is_unusable_data() {
    QTest::addColumn<QString>("password");
    QTest::newRow("high surrogate alone") << QStringLiteral("密") + QChar(0xD800) + QStringLiteral("码");
    QTest::newRow("low surrogate alone") << QStringLiteral("密") + QChar(0xDC00);
    QTest::newRow("low before high") << QString(QChar(0xDC00)) + QChar(0xD800);
}

void MainWindowTest::password_with_a_lone_surrogate_is_unusable() {
    QFETCH(QString, password);
    ProgramUnderTest program;
    ModalAnswerer answerer(press_ok);
    // Pasted, as a lone surrogate comes; the same text in both boxes, so they agree.
    set_box(program, name::encrypt_password_box, password);
    set_box(program, name::encrypt_confirm_box, password);
    QTest::mouseClick(program.control(name::encrypt_button), Qt::LeftButton);
    QCOMPARE(answerer.messages, QStringList { "密码中含有无法使用的字符，请重新输入！" });
}

void MainWindowTest::secret_text_is_the_box_text_data() {
    QTest::addColumn<QString>("text");
    QTest::newRow("ASCII") << QStringLiteral("s3cret pass");
    QTest::newRow("CJK") << QStringLiteral("中文密码");
    QTest::newRow("beyond the BMP") << QStringLiteral("密\U0001D11E码");
    QTest::newRow("lone surrogates") << QStringLiteral("密") + QChar(0xD800) + QChar(0xDFFF) + QChar(0xDC00);
    QTest::newRow("empty") << QString();
}

// The password boxes are read for the jobs as SecretText, byte for byte what the text property
// gives (a lone surrogate included, which the jobs then refuse).
void MainWindowTest::secret_text_is_the_box_text() {
    QFETCH(QString, text);
    ProgramUnderTest program;
    set_box(program, name::encrypt_password_box, text);
    const auto box = ui::main_control(name::encrypt_password_box);
    QCOMPARE(
        program.host.read_secret_text(box).view(), program.host.read_property(box, vaultrix::host::Property::text));
}
