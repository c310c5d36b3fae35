// What a screen reader is told each control of the main window is called.
#include "main_window_test.h"
#include "ui/languages.h"

#include <QAccessible>

// What a screen reader is told a control is called, as Qt's accessibility reports it: for a
// button or a label its caption unless an accessible name was set, so reading the caption
// property itself would prove nothing.
QString spoken_name(QWidget* widget) {
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(widget);
    return accessible == nullptr ? QString() : accessible->text(QAccessible::Name);
}

void MainWindowTest::every_control_has_an_accessible_name() {
    ProgramUnderTest program;
    // The names as the layout gives them: its role, or where it gives none, the caption
    // without its mnemonic mark.
    const std::vector<vaultrix::host::WindowLayout> layouts = ui::program_layouts(program.host, program.state);
    const auto main_layout = std::find_if(layouts.begin(), layouts.end(),
        [](const vaultrix::host::WindowLayout& layout) { return layout.name == ui::main_window_name; });
    QVERIFY(main_layout != layouts.end());
    int named = 0;
    for (const vaultrix::host::ControlLayout& control : main_layout->controls) {
        using Kind = vaultrix::host::ControlKind;
        if (control.kind == Kind::file_open_dialog) {
            continue;
        }
        QWidget* widget = program.control(control.name);
        QVERIFY2(widget != nullptr, control.name.data());
        const QString expected
            = control.role.empty() ? testing::qt(control.text).remove(QLatin1Char('&')) : testing::qt(control.role);
        QVERIFY2(!expected.isEmpty(), control.name.data());
        QCOMPARE(spoken_name(widget), expected);
        ++named;
    }
    QVERIFY(named >= 28); // both pages, the language button, the tab control and the web view
    QCOMPARE(spoken_name(program.control(name::encrypt_source_box)), QStringLiteral("要加密的原文件"));
    // The names follow the language.
    ui::switch_language(program.host, program.state);
    QCOMPARE(spoken_name(program.control(name::encrypt_open_button)), QStringLiteral("打開(O)"));
    QCOMPARE(spoken_name(program.control(name::decrypt_password_caption)), QStringLiteral("密碼："));
}
