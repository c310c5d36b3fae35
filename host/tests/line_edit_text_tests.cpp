// A line edit's text as assistive technology reads it through the program's interface: the piece
// at, before and after an offset by each boundary kind, the whole text as one attribute run, and a
// password box that tells its mask characters only.
#include "host/accessibility.h"
#include "host/line_edit_accessible.h"
#include "test_support/assistive_technology.h"

#include <QAccessible>
#include <QApplication>
#include <QLineEdit>
#include <QTest>

namespace host = vaultrix::host;
using B = QAccessible::TextBoundaryType;

class LineEditTextTest : public QObject {
    Q_OBJECT

private slots:
    void pieces_data();
    void pieces();
    void box_tells_its_text_by_pieces_and_one_run();
    void password_box_tells_masks_only();
};

void LineEditTextTest::pieces_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("offset");
    QTest::addColumn<int>("boundary");
    QTest::addColumn<QString>("at");
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("after");
    const QString path = QStringLiteral("abc def/ghi.txt");
    QTest::addRow("word at its start") << path << 4 << int(B::WordBoundary) << "def"
                                       << " "
                                       << "/";
    QTest::addRow("word inside") << path << 5 << int(B::WordBoundary) << "def"
                                 << " "
                                 << "/";
    QTest::addRow("space between words") << path << 3 << int(B::WordBoundary) << " "
                                         << "abc"
                                         << "def";
    QTest::addRow("first word") << path << 0 << int(B::WordBoundary) << "abc"
                                << ""
                                << " ";
    QTest::addRow("word at the end") << path << 15 << int(B::WordBoundary) << "txt"
                                     << "."
                                     << "";
    QTest::addRow("char at the end") << path << 15 << int(B::CharBoundary) << ""
                                     << "t"
                                     << "";
    QTest::addRow("char") << path << 7 << int(B::CharBoundary) << "/"
                          << "f"
                          << "g";
    QTest::addRow("line anywhere") << path << 15 << int(B::LineBoundary) << path << ""
                                   << "";
    QTest::addRow("sentence") << path << 2 << int(B::SentenceBoundary) << path << ""
                              << "";
    QTest::addRow("Chinese words") << QStringLiteral("报告 文件") << 3 << int(B::WordBoundary) << "文件"
                                   << " "
                                   << "";
    QTest::addRow("surrogate pair is one char")
        << QStringLiteral("a\U0001F511b") << 2 << int(B::CharBoundary) << QStringLiteral("\U0001F511") << "a"
        << "b";
    QTest::addRow("empty text") << QString() << 0 << int(B::WordBoundary) << ""
                                << ""
                                << "";
    QTest::addRow("past the end") << path << 16 << int(B::WordBoundary) << ""
                                  << ""
                                  << "";
}

void LineEditTextTest::pieces() {
    QFETCH(QString, text);
    QFETCH(int, offset);
    QFETCH(int, boundary);
    const auto kind = static_cast<B>(boundary);
    const auto piece = [&](host::TextPiece p) { return text.mid(p.start, p.end - p.start); };
    QTEST(piece(host::text_piece_at(text, offset, kind)), "at");
    QTEST(piece(host::text_piece_before(text, offset, kind)), "before");
    QTEST(piece(host::text_piece_after(text, offset, kind)), "after");
}

void LineEditTextTest::box_tells_its_text_by_pieces_and_one_run() {
    const vaultrix::test_support::AssistiveTechnology reader;
    host::install_accessibility();
    QLineEdit box(QStringLiteral("small.bin"));
    box.show();
    QAccessibleTextInterface* text = QAccessible::queryAccessibleInterface(&box)->textInterface();
    QVERIFY(text != nullptr);
    int start = -1;
    int end = -1;
    QCOMPARE(text->textAtOffset(6, B::WordBoundary, &start, &end), QStringLiteral("bin"));
    QCOMPARE(text->textAtOffset(-2, B::LineBoundary, &start, &end), QStringLiteral("small.bin")); // at the caret
    for (int offset = 0; offset <= 9; ++offset) {
        (void)text->attributes(offset, &start, &end);
        QCOMPARE(start, 0);
        QCOMPARE(end, 9);
    }
}

void LineEditTextTest::password_box_tells_masks_only() {
    const vaultrix::test_support::AssistiveTechnology reader;
    host::install_accessibility();
    QLineEdit box(QStringLiteral("secret pw"));
    box.setEchoMode(QLineEdit::Password);
    box.show();
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(&box);
    QAccessibleTextInterface* text = accessible->textInterface();
    QVERIFY(text != nullptr);
    QVERIFY(accessible->state().passwordEdit);
    // As the box shows it (the program's style shows "*", this test's the platform's mark).
    const QString masks = box.displayText();
    const QChar mask = masks.at(0);
    QCOMPARE(masks, QString(9, mask));
    QCOMPARE(text->text(0, -1), masks);
    QCOMPARE(accessible->text(QAccessible::Value), masks);
    for (int offset = 0; offset <= text->characterCount(); ++offset) {
        for (B kind : { B::CharBoundary, B::WordBoundary, B::LineBoundary, B::NoBoundary }) {
            int start = 0;
            int end = 0;
            for (const QString& piece :
                { text->textAtOffset(offset, kind, &start, &end), text->textBeforeOffset(offset, kind, &start, &end),
                    text->textAfterOffset(offset, kind, &start, &end) }) {
                QVERIFY2(piece.count(mask) == piece.size(), qPrintable(piece));
            }
        }
    }
}

QTEST_MAIN(LineEditTextTest)
#include "line_edit_text_tests.moc"
