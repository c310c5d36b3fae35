// A file encrypted and decrypted through the main window's buttons, and the outputs they choose.
#include "main_window_test.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

void MainWindowTest::file_goes_through_encrypt_and_decrypt_buttons() {
    QTemporaryDir folder;
    QDir(folder.path()).mkdir(QStringLiteral("密文"));
    QDir(folder.path()).mkdir(QStringLiteral("明文"));
    const QString source = folder.filePath(QStringLiteral("报告.txt"));
    const QByteArray contents = QByteArrayLiteral("Vaultrix 文件内容, twenty-odd bytes and more\n");
    write_text(source.toStdString(), contents.toStdString());
    // Each page's other button is clicked first: the last click decides.
    const qsizetype size = contents.size();
    const struct {
        std::string_view encrypt_first, encrypt_radio, decrypt_first, decrypt_radio;
        qsizetype encrypted_size;
    } passes[] = {
        { name::encrypt_rc4_radio, name::encrypt_des_radio, name::decrypt_rc4_radio, name::decrypt_des_radio,
            (size + 4 + 7) / 8 * 8 },
        { name::encrypt_des_radio, name::encrypt_rc4_radio, name::decrypt_des_radio, name::decrypt_rc4_radio, size },
    };
    for (const auto& pass : passes) {
        ProgramUnderTest program;
        ModalAnswerer answerer(press_ok);
        const QString encrypted_folder = folder.filePath(QStringLiteral("密文"));
        const QString plain_folder = folder.filePath(QStringLiteral("明文"));
        set_box(program, name::encrypt_source_box, source);
        set_box(program, name::encrypt_output_box, encrypted_folder);
        QTest::mouseClick(program.control(pass.encrypt_first), Qt::LeftButton);
        QTest::mouseClick(program.control(pass.encrypt_radio), Qt::LeftButton);
        type_text(program.control(name::encrypt_password_box), QStringLiteral("中文密码"));
        type_text(program.control(name::encrypt_confirm_box), QStringLiteral("中文密码"));
        QTest::mouseClick(program.control(name::encrypt_button), Qt::LeftButton);
        QCOMPARE(answerer.messages,
            (QStringList { "加密开始！",
                "加密数据成功！\n输出文件：" + encrypted_folder + "/加密过的" + QFileInfo(source).fileName() }));

        const QString encrypted = encrypted_folder + QStringLiteral("/加密过的报告.txt");
        QFile encrypted_file(encrypted);
        QVERIFY(encrypted_file.open(QIODevice::ReadOnly));
        const QByteArray cipher_text = encrypted_file.readAll();
        QVERIFY(!cipher_text.contains("Vaultrix"));
        QCOMPARE(cipher_text.size(), pass.encrypted_size); // a DES container, or RC4's bytes

        ui::show_tab_page(program.host, 1);
        set_box(program, name::decrypt_source_box, encrypted);
        set_box(program, name::decrypt_output_box, plain_folder);
        QTest::mouseClick(program.control(pass.decrypt_first), Qt::LeftButton);
        QTest::mouseClick(program.control(pass.decrypt_radio), Qt::LeftButton);
        type_text(program.control(name::decrypt_password_box), QStringLiteral("中文密码"));
        QTest::mouseClick(program.control(name::decrypt_button), Qt::LeftButton);
        QCOMPARE(answerer.messages.mid(2),
            (QStringList { "解密开始！", "解密数据成功！\n输出文件：" + plain_folder + "/解密过的加密过的报告.txt" }));
        QFile decrypted(plain_folder + QStringLiteral("/解密过的加密过的报告.txt"));
        QVERIFY(decrypted.open(QIODevice::ReadOnly));
        QCOMPARE(decrypted.readAll(), contents);
    }
    // Two different confirmations stop the job at its first message.
    ProgramUnderTest program;
    ModalAnswerer answerer(press_ok);
    set_box(program, name::encrypt_source_box, source);
    set_box(program, name::encrypt_output_box, folder.path());
    set_box(program, name::encrypt_password_box, QStringLiteral("one"));
    set_box(program, name::encrypt_confirm_box, QStringLiteral("two"));
    QTest::mouseClick(program.control(name::encrypt_button), Qt::LeftButton);
    QCOMPARE(answerer.messages, (QStringList { "两次密码不一致，请重新输入！" }));
}

// RC4 would turn a DES file into noise over the good decrypted file: the window refuses it, as
// vaultrix-cli does, and says to choose DES.
void MainWindowTest::rc4_chosen_for_a_des_file_keeps_the_good_output() {
    QTemporaryDir folder;
    const QByteArray plain = QByteArrayLiteral("the good plaintext, kept\n");
    const QString sealed = folder.filePath(QStringLiteral("加密过的报告.txt"));
    {
        ProgramUnderTest program;
        ModalAnswerer answerer(press_ok);
        QFile source(folder.filePath(QStringLiteral("报告.txt")));
        QVERIFY(source.open(QIODevice::WriteOnly));
        source.write(plain);
        source.close();
        set_box(program, name::encrypt_source_box, source.fileName());
        set_box(program, name::encrypt_output_box, folder.path());
        type_text(program.control(name::encrypt_password_box), QStringLiteral("pw"));
        type_text(program.control(name::encrypt_confirm_box), QStringLiteral("pw"));
        QTest::mouseClick(program.control(name::encrypt_button), Qt::LeftButton);
        QCOMPARE(answerer.messages, (QStringList { "加密开始！", "加密数据成功！\n输出文件：" + sealed }));
    }
    QDir(folder.path()).mkdir(QStringLiteral("d"));
    const QString good = folder.filePath(QStringLiteral("d/解密过的加密过的报告.txt"));
    QVERIFY(QFile::copy(folder.filePath(QStringLiteral("报告.txt")), good));

    ProgramUnderTest program;
    ModalAnswerer answerer(press_ok);
    ui::show_tab_page(program.host, 1);
    set_box(program, name::decrypt_source_box, sealed);
    set_box(program, name::decrypt_output_box, folder.filePath(QStringLiteral("d")));
    QTest::mouseClick(program.control(name::decrypt_rc4_radio), Qt::LeftButton);
    type_text(program.control(name::decrypt_password_box), QStringLiteral("pw"));
    QTest::mouseClick(program.control(name::decrypt_button), Qt::LeftButton);
    QCOMPARE(answerer.messages,
        (QStringList { "解密开始！", "解密数据失败！\n这是用此密码加密的 DES 文件，请选择 DES 解密。" }));
    QFile kept(good);
    QVERIFY(kept.open(QIODevice::ReadOnly));
    QCOMPARE(kept.readAll(), plain);
    QCOMPARE(QDir(folder.filePath(QStringLiteral("d"))).entryList(QDir::Files | QDir::Hidden).size(), 1);
}

// Browse then Cancel empties the output box; the job then writes beside its source, never into
// the root folder.
void MainWindowTest::empty_output_folder_means_the_sources_folder() {
    QTemporaryDir folder;
    const QString source = folder.filePath(QStringLiteral("报告.txt"));
    write_text(source.toStdString(), "contents");
    ProgramUnderTest program;
    ModalAnswerer answerer(press_ok);
    set_box(program, name::encrypt_source_box, source);
    type_text(program.control(name::encrypt_password_box), QStringLiteral("pw"));
    type_text(program.control(name::encrypt_confirm_box), QStringLiteral("pw"));
    QTest::mouseClick(program.control(name::encrypt_button), Qt::LeftButton);
    QCOMPARE(answerer.messages,
        (QStringList {
            "加密开始！", "加密数据成功！\n输出文件：" + folder.filePath(QStringLiteral("加密过的报告.txt")) }));
    QVERIFY(QFile::exists(folder.filePath(QStringLiteral("加密过的报告.txt"))));
    QVERIFY(!QFile::exists(QStringLiteral("/加密过的报告.txt")));

    ui::show_tab_page(program.host, 1);
    set_box(program, name::decrypt_source_box, folder.filePath(QStringLiteral("加密过的报告.txt")));
    type_text(program.control(name::decrypt_password_box), QStringLiteral("pw"));
    QTest::mouseClick(program.control(name::decrypt_button), Qt::LeftButton);
    QCOMPARE(answerer.messages.mid(2),
        (QStringList { "解密开始！",
            "解密数据成功！\n输出文件：" + folder.filePath(QStringLiteral("解密过的加密过的报告.txt")) }));
    QFile decrypted(folder.filePath(QStringLiteral("解密过的加密过的报告.txt")));
    QVERIFY(decrypted.open(QIODevice::ReadOnly));
    QCOMPARE(decrypted.readAll(), QByteArray("contents"));
}
