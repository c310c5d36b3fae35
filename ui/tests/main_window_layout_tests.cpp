// The main window's layout: the initial state, the controls' places at every language, the
// path boxes beside their buttons, the button-face colour, and a message box over the window.
#include "main_window_test.h"
#include "ui/languages.h"

#include <QLabel>
#include <QMainWindow>
#include <QRadioButton>
#include <QTabBar>

void MainWindowTest::starts_on_the_encrypt_page_with_des_and_empty_boxes() {
    BrowserCatcher browser;
    ProgramUnderTest program;
    auto* window = qobject_cast<QMainWindow*>(program.window.get());
    QCOMPARE(window->windowTitle(), QStringLiteral("Vaultrix"));
    QCOMPARE(window->frameGeometry().size(), QSize(600, 422));
    QCOMPARE(window->minimumSize(), window->maximumSize());
    QVERIFY(!(window->windowFlags() & Qt::WindowMinimizeButtonHint));
    QVERIFY(!(window->windowFlags() & Qt::WindowMaximizeButtonHint));
    QVERIFY(window->windowFlags() & Qt::WindowCloseButtonHint);

    QCOMPARE(
        program.host.read_property(ui::main_control(name::tab_control), vaultrix::host::Property::current_page), "0");
    for (std::string_view box :
        { name::encrypt_source_box, name::encrypt_output_box, name::encrypt_password_box, name::encrypt_confirm_box,
            name::decrypt_source_box, name::decrypt_output_box, name::decrypt_password_box }) {
        QVERIFY2(text_of(program, box).isEmpty(), box.data());
    }
    QVERIFY(program.control<QRadioButton>(name::encrypt_des_radio)->isChecked());
    QVERIFY(!program.control<QRadioButton>(name::encrypt_rc4_radio)->isChecked());
    QVERIFY(program.control<QRadioButton>(name::decrypt_des_radio)->isChecked());
    QVERIFY(!program.control<QRadioButton>(name::decrypt_rc4_radio)->isChecked());
    QCOMPARE(program.state.encrypt_algorithm, no_algorithm_chosen);
    QCOMPARE(program.state.decrypt_algorithm, no_algorithm_chosen);
    QCOMPARE(program.state.language_index, 0);
    QVERIFY(all_visible(program, encrypt_page_controls, true));
    QVERIFY(all_visible(program, decrypt_page_controls, false));
    QCOMPARE(program.control<QPushButton>(name::language_button)->text(), QStringLiteral("简体中文"));
    // The decrypt page's buttons start with mnemonics, which the Simplified set later drops.
    QCOMPARE(program.control<QPushButton>(name::decrypt_open_button)->text(), QStringLiteral("打开(&O)"));
    QCOMPARE(program.control<QPushButton>(name::decrypt_reset_button)->text(), QStringLiteral("重置(&B)"));
    for (std::string_view control :
        { name::encrypt_open_button, name::encrypt_button, name::decrypt_button, name::language_button }) {
        QVERIFY(!program.control<QPushButton>(control)->isDefault());
        QVERIFY(!program.control<QPushButton>(control)->autoDefault());
    }
    QVERIFY(browser.opened.isEmpty());
}

void MainWindowTest::places_controls_where_the_layout_puts_them() {
    ProgramUnderTest program;
    QCOMPARE(program.control(name::tab_control)->geometry(), QRect(0, 0, 600, 240));
    QCOMPARE(program.control(name::ad_panel)->geometry(), QRect(0, 239, 700, 150));
    QCOMPARE(program.control(name::encrypt_source_box)->geometry(), QRect(24, 48, 483, 20));
    QCOMPARE(program.control(name::encrypt_button)->geometry(), QRect(88, 200, 80, 32));
    QCOMPARE(program.control(name::decrypt_password_box)->geometry(), QRect(24, 179, 150, 20));
    QCOMPARE(program.control(name::language_button)->geometry(), QRect(515, -2, 80, 24));
    // Page controls sit in the tab control's own area, tab strip included.
    QCOMPARE(program.control(name::encrypt_source_box)->parentWidget(), program.control(name::tab_control));
    QCOMPARE(program.control(name::language_button)->parentWidget(), program.control(name::tab_control));
}

void MainWindowTest::pages_labels_and_window_share_the_button_face_colour() {
    ProgramUnderTest program;
    auto* tabs = program.control(name::tab_control);
    auto* strip = tabs->findChild<QTabBar*>();
    const QColor face = program.window->palette().color(QPalette::Window);
    for (const int page : { 0, 1 }) {
        ui::show_tab_page(program.host, page);
        const QImage shot = program.window->grab().toImage();
        auto colour_at = [&](QWidget* widget, QPoint point) {
            // The picture has the screen's pixels: twice the window's at a scale of 2.
            const QPointF in_window = widget->mapTo(program.window.get(), point);
            return QColor(shot.pixel((in_window * shot.devicePixelRatio()).toPoint()));
        };
        QWidget* label = program.control(page == 0 ? name::encrypt_source_caption : name::decrypt_source_caption);
        const QRect selected_tab = strip->tabRect(page);
        const struct {
            const char* where;
            QWidget* widget;
            QPoint point;
        } places[] = {
            { "the page between its controls", tabs, { 300, 150 } },
            { "a label's box past its text", label, { label->width() - 2, 2 } },
            { "the tab in front", strip, { selected_tab.left() + 4, selected_tab.bottom() - 3 } },
            { "the tab strip's free end", tabs, { 400, 8 } },
        };
        for (const auto& place : places) {
            QVERIFY2(colour_at(place.widget, place.point) == face,
                qPrintable(QStringLiteral("%1 on page %2: %3, the window %4")
                               .arg(QString::fromLatin1(place.where))
                               .arg(page)
                               .arg(colour_at(place.widget, place.point).name(), face.name())));
        }
    }
}

// Each path box sits on its button's line, as tall as the button, and stops short of it, in
// every language (the tests run at scale 1 and 2).
void MainWindowTest::path_boxes_line_up_with_their_buttons_and_keep_apart() {
    ProgramUnderTest program;
    const std::pair<std::string_view, std::string_view> boxes_and_buttons[] = {
        { name::encrypt_source_box, name::encrypt_open_button },
        { name::encrypt_output_box, name::encrypt_browse_button },
        { name::decrypt_source_box, name::decrypt_open_button },
        { name::decrypt_output_box, name::decrypt_browse_button },
    };
    for (int language = 0; language < ui::language_count; ++language) {
        for (const auto& [box, button] : boxes_and_buttons) {
            const QRect box_place = program.control(box)->geometry();
            const QRect button_place = program.control(button)->geometry();
            QCOMPARE(box_place.top(), button_place.top());
            QCOMPARE(box_place.height(), button_place.height());
            QVERIFY2(button_place.left() - box_place.right() > 2, box.data());
        }
        ui::switch_language(program.host, program.state);
    }
}

void MainWindowTest::message_box_shows_caption_and_text_centred_over_the_window() {
    ProgramUnderTest program;
    program.window->move(40, 30); // away from the screen's centre
    struct Seen {
        QString text;
        QSize size;
        int label_width = 0;
        int text_width = 0;
        QPoint centre;
    };
    std::vector<Seen> seen;
    ModalAnswerer answerer([&](QWidget* modal) {
        if (auto* box = qobject_cast<QMessageBox*>(modal)) {
            auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
            QVERIFY(label != nullptr);
            int text_width = 0;
            for (const QString& line : box->text().split(u'\n')) {
                text_width = std::max(text_width, label->fontMetrics().horizontalAdvance(line));
            }
            seen.push_back(
                { box->text(), box->size(), label->contentsRect().width(), text_width, box->frameGeometry().center() });
        }
        press_ok(modal);
    });
    // Both password boxes empty, so the job starts and then finds no source file.
    QTest::mouseClick(program.control(name::encrypt_button), Qt::LeftButton);
    QCOMPARE(answerer.messages.value(0), QStringLiteral("加密开始！"));
    QVERIFY(!seen.empty());
    const QFontMetrics metrics(QApplication::font("QMessageBox"));
    for (const Seen& box : seen) {
        // The title bar's caption beside room for the frame's icon and close button.
        QVERIFY2(box.size.width() >= metrics.horizontalAdvance(QStringLiteral("信息：")) + 4 * metrics.height(),
            qPrintable(QStringLiteral("%1: %2 wide").arg(box.text).arg(box.size.width())));
        QVERIFY2(box.label_width >= box.text_width,
            qPrintable(QStringLiteral("%1: %2 of %3").arg(box.text).arg(box.label_width).arg(box.text_width)));
        QVERIFY2((box.centre - program.window->frameGeometry().center()).manhattanLength() <= 2,
            qPrintable(QStringLiteral("%1,%2 over %3,%4")
                           .arg(box.centre.x())
                           .arg(box.centre.y())
                           .arg(program.window->frameGeometry().center().x())
                           .arg(program.window->frameGeometry().center().y())));
    }
}
