// The About window: modal over the main window, centred at every opening, closed by Esc,
// fixed in size, with its two texts and the key picture stretched over its box.
#include "ui/languages.h"
#include "window_test_support.h"

#include <QAction>
#include <QFont>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QScreen>

using vaultrix::ui::testing::BrowserCatcher;
using vaultrix::ui::testing::ModalAnswerer;
using vaultrix::ui::testing::ProgramUnderTest;
namespace testing = vaultrix::ui::testing;
namespace ui = vaultrix::ui;
namespace name = vaultrix::ui::name;

class AboutWindowTest : public QObject {
    Q_OBJECT

private slots:
    void opens_modal_and_centred_and_closes_on_escape();
    void shows_both_texts_and_the_picture_in_every_language();
    void texts_keep_off_the_frame_and_apart_in_any_font();
    void english_block_shows_its_last_line_whole();
};

void AboutWindowTest::opens_modal_and_centred_and_closes_on_escape() {
    BrowserCatcher browser;
    ProgramUnderTest program;
    QAction* about = program.window->findChild<QAction*>(QStringLiteral("关于"));
    auto* box = program.control<QLineEdit>(name::encrypt_source_box);
    box->setText(QStringLiteral("abc"));
    const QRect screen = program.window->screen()->geometry();
    const QPoint centred((screen.width() - 294) / 2, (screen.height() - 159) / 2);

    for (int opening = 0; opening < 2; ++opening) {
        bool checked = false;
        ModalAnswerer answerer([&](QWidget* modal) {
            QWidget* window = program.host.window(ui::about_window_name);
            QVERIFY(window != nullptr);
            QCOMPARE(modal, window);
            QVERIFY(window->isVisible());
            QCOMPARE(window->windowModality(), Qt::ApplicationModal);
            QCOMPARE(window->windowTitle(), QStringLiteral("关于"));
            QCOMPARE(window->frameGeometry().size(), QSize(294, 159));
            QCOMPARE(window->minimumSize(), window->maximumSize());
            QVERIFY(!(window->windowFlags() & Qt::WindowMinimizeButtonHint));
            QVERIFY(!(window->windowFlags() & Qt::WindowMaximizeButtonHint));
            QCOMPARE(window->frameGeometry().topLeft(), centred);
            // The main window takes no input meanwhile: its shortcuts do nothing.
            QTest::keyClick(box, Qt::Key_H, Qt::ControlModifier);
            QVERIFY(browser.opened.isEmpty());
            // A click as the window system delivers it (Reset would empty the box).
            QWidget* reset = program.control(name::encrypt_reset_button);
            const QPoint on_reset = reset->mapTo(program.window.get(), reset->rect().center());
            QTest::mouseClick(program.window->windowHandle(), Qt::LeftButton, {}, on_reset);
            QCOMPARE(box->text(), QStringLiteral("abc"));
            window->move(10, 10); // the next opening is centred again
            QTest::keyClick(window, Qt::Key_Escape);
            checked = true;
        });
        about->trigger(); // returns once the window has closed
        QVERIFY(checked);
        QCOMPARE(answerer.answered, 1);
        QCOMPARE(program.host.window(ui::about_window_name), nullptr);
        QVERIFY(program.window->isVisible());
    }
    // Closed, it leaves the main window taking keys again.
    program.window->activateWindow();
    QTRY_COMPARE(QApplication::activeWindow(), program.window.get());
    QTest::keyClick(box, Qt::Key_H, Qt::ControlModifier);
    QCOMPARE(browser.opened.size(), 1);
    QWidget* reset = program.control(name::encrypt_reset_button);
    QTest::mouseClick(
        program.window->windowHandle(), Qt::LeftButton, {}, reset->mapTo(program.window.get(), reset->rect().center()));
    QCOMPARE(box->text(), QString());
}

void AboutWindowTest::shows_both_texts_and_the_picture_in_every_language() {
    ProgramUnderTest program;
    QAction* about = program.window->findChild<QAction*>(QStringLiteral("关于"));
    for (int language = 0; language < ui::language_count; ++language) {
        QStringList texts;
        QSize picture_size;
        bool picture_stretched = false;
        ModalAnswerer answerer([&](QWidget* modal) {
            QWidget* window = program.host.window(ui::about_window_name);
            QCOMPARE(modal, window);
            for (std::string_view control : { name::about_chinese_label, name::about_english_label }) {
                auto* label = window->findChild<QLabel*>(testing::qt(control));
                QVERIFY(label != nullptr);
                QVERIFY(label->wordWrap());
                QVERIFY(!label->autoFillBackground());
                texts << label->text();
            }
            auto* picture = window->findChild<QLabel*>(testing::qt(name::about_picture));
            QVERIFY(picture != nullptr);
            picture_size = picture->size();
            picture_stretched = picture->hasScaledContents() && picture->pixmap().size() == QSize(48, 48);
            window->close();
        });
        about->trigger();
        QCOMPARE(answerer.answered, 1);
        QCOMPARE(texts.size(), 2);
        const QStringList chinese = texts[0].split(QLatin1Char('\n'));
        const QStringList english = texts[1].split(QLatin1Char('\n'));
        QCOMPARE(chinese.size(), 4);
        QCOMPARE(english.size(), 4);
        QVERIFY(chinese[0].startsWith(QStringLiteral("开发者：")) && chinese[0].contains(QStringLiteral("；")));
        QCOMPARE(chinese[1], QStringLiteral("版本：5.00"));
        QCOMPARE(chinese[2], QStringLiteral("官网：www.vaultrix.example"));
        QVERIFY(chinese[3].startsWith(QStringLiteral("邮箱：")));
        QVERIFY(english[0].startsWith(QStringLiteral("Programer:")) && english[0].contains(QLatin1Char(';')));
        QCOMPARE(english[1], QStringLiteral("Ver:5.00"));
        QCOMPARE(english[2], QStringLiteral("Website:www.vaultrix.example"));
        QCOMPARE(english[3].mid(7), chinese[3].mid(3)); // the same e-mail address
        QCOMPARE(picture_size, QSize(64, 72));
        QVERIFY(picture_stretched);
        ui::switch_language(program.host, program.state);
    }
    // The stored texts join their lines with CR LF, without one after the last.
    QCOMPARE(QString::fromUtf8(ui::about_chinese_text().data()).count(QStringLiteral("\r\n")), 3);
    QVERIFY(!ui::about_english_text().ends_with("\r\n"));
}

// Neither text touches the window's left edge, and the English block starts below the fourth
// Chinese line however tall the font's lines are (a CJK font's are taller than a Latin one's).
void AboutWindowTest::texts_keep_off_the_frame_and_apart_in_any_font() {
    const QFont font_before = QApplication::font();
    for (const QFont& font : { font_before, QFont(QStringLiteral("Noto Sans CJK SC"), 10) }) {
        QApplication::setFont(font);
        ProgramUnderTest program;
        bool checked = false;
        ModalAnswerer answerer([&](QWidget* modal) {
            auto* chinese = modal->findChild<QLabel*>(QString::fromUtf8(name::about_chinese_label.data()));
            auto* english = modal->findChild<QLabel*>(QString::fromUtf8(name::about_english_label.data()));
            QVERIFY(chinese != nullptr && english != nullptr);
            QVERIFY(chinese->x() >= 4);
            QVERIFY(english->x() >= 4);
            const int chinese_text_bottom = chinese->y() + chinese->heightForWidth(chinese->width());
            QVERIFY2(english->y() >= chinese_text_bottom + 3,
                qPrintable(QStringLiteral("%1 < %2 + 3").arg(english->y()).arg(chinese_text_bottom)));
            checked = true;
            modal->close();
        });
        program.window->findChild<QAction*>(QStringLiteral("关于"))->trigger();
        QVERIFY(checked);
    }
    QApplication::setFont(font_before);
}

// The English block's four lines fit its box and the window (at every scale this test runs at:
// its box of the layout is a few pixels short of four lines of the default font).
void AboutWindowTest::english_block_shows_its_last_line_whole() {
    ProgramUnderTest program;
    bool checked = false;
    ModalAnswerer answerer([&](QWidget* modal) {
        auto* english = modal->findChild<QLabel*>(QString::fromUtf8(name::about_english_label.data()));
        QVERIFY(english != nullptr);
        const int text_height = english->heightForWidth(english->width());
        QVERIFY2(english->height() >= text_height,
            qPrintable(QStringLiteral("box %1 high, text %2").arg(english->height()).arg(text_height)));
        const int bottom = english->mapTo(modal, QPoint(0, text_height)).y();
        QVERIFY2(
            bottom <= modal->height(), qPrintable(QStringLiteral("text to %1 of %2").arg(bottom).arg(modal->height())));
        checked = true;
        modal->close();
    });
    program.window->findChild<QAction*>(QStringLiteral("关于"))->trigger();
    QVERIFY(checked);
}

QTEST_MAIN(AboutWindowTest)
#include "about_window_tests.moc"
