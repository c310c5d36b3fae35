// The page tabs from the keyboard, as in any Qt program: the strip is a tab stop after the page's
// controls, the arrow keys on it change the page and keep the focus on it, and the window's focus
// still starts in the first box.
#include "window_test_support.h"

#include <QLineEdit>
#include <QTabBar>

using vaultrix::ui::testing::ProgramUnderTest;
namespace name = vaultrix::ui::name;

class PageStripKeyboardTest : public QObject {
    Q_OBJECT

private slots:
    void strip_is_a_tab_stop_and_arrows_change_the_page();
};

void PageStripKeyboardTest::strip_is_a_tab_stop_and_arrows_change_the_page() {
    ProgramUnderTest program;
    auto* strip = program.control(name::tab_control)->findChild<QTabBar*>();
    QVERIFY(strip != nullptr);
    QTRY_COMPARE(QApplication::focusWidget(), program.control(name::encrypt_source_box));
    // From the last control of the encrypt page, Tab goes to the strip.
    program.control(name::language_button)->setFocus(Qt::TabFocusReason);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), strip);
    QTest::keyClick(strip, Qt::Key_Right);
    QCOMPARE(strip->currentIndex(), 1);
    QCOMPARE(QApplication::focusWidget(), strip);
    QVERIFY(program.control(name::decrypt_source_box)->isVisible());
    // Shift+Tab from the strip goes back into the page in front.
    QTest::keyClick(strip, Qt::Key_Backtab, Qt::ShiftModifier);
    QCOMPARE(QApplication::focusWidget(), program.control(name::decrypt_reset_button));
}

QTEST_MAIN(PageStripKeyboardTest)
#include "page_strip_keyboard_tests.moc"
