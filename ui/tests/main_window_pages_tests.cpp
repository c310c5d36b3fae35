// The main window's two pages: each radio pair and Reset button acts on its own page only, and a
// page comes to the front by the menu and by its tab.
#include "main_window_test.h"

#include <QRadioButton>
#include <QTabBar>

void MainWindowTest::radio_pair_sets_only_its_page_data() {
    QTest::addColumn<QString>("button");
    QTest::addColumn<int>("page");
    QTest::addColumn<int>("encrypt_algorithm");
    QTest::addColumn<int>("decrypt_algorithm");
    QTest::addColumn<QStringList>("checked");
    QTest::newRow("encrypt RC4") << testing::qt(name::encrypt_rc4_radio) << 0 << rc4_algorithm << no_algorithm_chosen
                                 << QStringList { testing::qt(name::encrypt_rc4_radio),
                                        testing::qt(name::decrypt_des_radio) };
    QTest::newRow("encrypt DES") << testing::qt(name::encrypt_des_radio) << 0 << des_algorithm << no_algorithm_chosen
                                 << QStringList { testing::qt(name::encrypt_des_radio),
                                        testing::qt(name::decrypt_des_radio) };
    QTest::newRow("decrypt RC4") << testing::qt(name::decrypt_rc4_radio) << 1 << no_algorithm_chosen << rc4_algorithm
                                 << QStringList { testing::qt(name::encrypt_des_radio),
                                        testing::qt(name::decrypt_rc4_radio) };
    QTest::newRow("decrypt DES") << testing::qt(name::decrypt_des_radio) << 1 << no_algorithm_chosen << des_algorithm
                                 << QStringList { testing::qt(name::encrypt_des_radio),
                                        testing::qt(name::decrypt_des_radio) };
}

void MainWindowTest::radio_pair_sets_only_its_page() {
    QFETCH(QString, button);
    QFETCH(int, page);
    QFETCH(int, encrypt_algorithm);
    QFETCH(int, decrypt_algorithm);
    QFETCH(QStringList, checked);
    ProgramUnderTest program;
    ui::show_tab_page(program.host, page);
    auto* radio = program.window->findChild<QRadioButton*>(button);
    // Twice: a click on the button already checked sets its variable again.
    for (int click = 0; click < 2; ++click) {
        QTest::mouseClick(radio, Qt::LeftButton);
        QCOMPARE(program.state.encrypt_algorithm, encrypt_algorithm);
        QCOMPARE(program.state.decrypt_algorithm, decrypt_algorithm);
        program.state = {};
    }
    for (std::string_view control :
        { name::encrypt_des_radio, name::encrypt_rc4_radio, name::decrypt_des_radio, name::decrypt_rc4_radio }) {
        QCOMPARE(program.control<QRadioButton>(control)->isChecked(), checked.contains(testing::qt(control)));
    }
}

void MainWindowTest::reset_clears_only_its_page_data() {
    QTest::addColumn<QString>("reset");
    QTest::addColumn<int>("page");
    QTest::addColumn<QStringList>("cleared");
    QTest::newRow("encrypt page") << testing::qt(name::encrypt_reset_button) << 0
                                  << QStringList { testing::qt(name::encrypt_source_box),
                                         testing::qt(name::encrypt_output_box), testing::qt(name::encrypt_password_box),
                                         testing::qt(name::encrypt_confirm_box) };
    QTest::newRow("decrypt page") << testing::qt(name::decrypt_reset_button) << 1
                                  << QStringList { testing::qt(name::decrypt_source_box),
                                         testing::qt(name::decrypt_output_box),
                                         testing::qt(name::decrypt_password_box) };
}

void MainWindowTest::reset_clears_only_its_page() {
    QFETCH(QString, reset);
    QFETCH(int, page);
    QFETCH(QStringList, cleared);
    ProgramUnderTest program;
    const std::string_view boxes[] = { name::encrypt_source_box, name::encrypt_output_box, name::encrypt_password_box,
        name::encrypt_confirm_box, name::decrypt_source_box, name::decrypt_output_box, name::decrypt_password_box };
    for (std::string_view box : boxes) {
        set_box(program, box, QStringLiteral("text of %1").arg(testing::qt(box)));
    }
    ui::show_tab_page(program.host, 0);
    QTest::mouseClick(program.control<QRadioButton>(name::encrypt_rc4_radio), Qt::LeftButton);
    ui::show_tab_page(program.host, 1);
    QTest::mouseClick(program.control<QRadioButton>(name::decrypt_rc4_radio), Qt::LeftButton);
    ui::show_tab_page(program.host, page);

    QTest::mouseClick(program.window->findChild<QPushButton*>(reset), Qt::LeftButton);

    for (std::string_view box : boxes) {
        const bool empty = cleared.contains(QString::fromUtf8(box));
        QCOMPARE(text_of(program, box).isEmpty(), empty);
    }
    QCOMPARE(program.state.encrypt_algorithm, rc4_algorithm);
    QCOMPARE(program.state.decrypt_algorithm, rc4_algorithm);
    QVERIFY(program.control<QRadioButton>(name::encrypt_rc4_radio)->isChecked());
    QVERIFY(program.control<QRadioButton>(name::decrypt_rc4_radio)->isChecked());
}

void MainWindowTest::pages_come_to_the_front_by_menu_and_tab() {
    ProgramUnderTest program;
    const vaultrix::host::Control tabs = ui::main_control(name::tab_control);
    auto current_page = [&] { return program.host.read_property(tabs, vaultrix::host::Property::current_page); };

    menu_action(program, "解密文件")->trigger();
    QCOMPARE(current_page(), "1");
    QVERIFY(all_visible(program, decrypt_page_controls, true));
    QVERIFY(all_visible(program, encrypt_page_controls, false)); // the language button too
    QVERIFY(program.control(name::tab_control)->isAncestorOf(QApplication::focusWidget()));

    menu_action(program, "解密文件")->trigger();
    QCOMPARE(current_page(), "1");

    auto* strip = program.control(name::tab_control)->findChild<QTabBar*>();
    QTest::mouseClick(strip, Qt::LeftButton, {}, strip->tabRect(0).center());
    QCOMPARE(current_page(), "0");
    QVERIFY(all_visible(program, encrypt_page_controls, true));
    QVERIFY(all_visible(program, decrypt_page_controls, false));

    // Pages outside the control are clamped to the first and the last.
    ui::show_tab_page(program.host, 7);
    QCOMPARE(current_page(), "1");
    ui::show_tab_page(program.host, -3);
    QCOMPARE(current_page(), "0");
    menu_action(program, "加密文件")->trigger();
    QCOMPARE(current_page(), "0");
}
