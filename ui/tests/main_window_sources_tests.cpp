// How a source reaches the main window other than by the Open dialog: a drop, and a file named on
// the command line.
#include "main_window_test.h"

#include <QDir>
#include <QFile>
#include <QMimeData>
#include <QTemporaryDir>

// Two table-driven tests hand the window a path from outside and read its boxes back. Qt Test runs
// the slot ending in _data first, then the slot of the same name once per row, so column names and
// types must agree between addColumn and QFETCH. One test sends drag and drop events to a widget;
// the other calls ui::open_command_line_file. Both start from a fresh ProgramUnderTest for each
// row, and both check that the page not meant stays empty.
void MainWindowTest::drop_lands_by_what_and_where_data() {
    QTest::addColumn<int>("page");
    QTest::addColumn<QStringList>("dropped"); // "file", "file2", "folder" in the temporary folder
    QTest::addColumn<QString>("on"); // a control's name, or "page" for the tab control around them
    QTest::addColumn<QString>("source"); // what the page's source box then holds
    QTest::addColumn<QString>("output"); // and its output box
    // Rows hold short keys, since the temporary folder is made only when the test runs. A file
    // fills the source box wherever it lands; a folder fills the output box, except on the encrypt
    // source box. Of two files the first counts, and a file beside a folder wins: { "folder",
    // "file" } gives "file" as source and no output.
    const struct {
        int page;
        QStringList dropped;
        std::string_view on;
        const char* source;
        const char* output;
    } rows[] = {
        { 0, { "file" }, name::encrypt_source_box, "file", "" },
        { 0, { "file" }, name::encrypt_output_box, "file", "" },
        { 0, { "file" }, name::encrypt_password_box, "file", "" },
        { 0, { "file" }, name::encrypt_button, "file", "" },
        { 1, { "file" }, {}, "file", "" },
        { 0, { "folder" }, name::encrypt_output_box, "", "folder" },
        { 0, { "folder" }, name::encrypt_source_box, "folder", "" }, // a folder run's source
        { 1, { "folder" }, name::decrypt_password_box, "", "folder" },
        { 1, { "folder" }, {}, "", "folder" },
        { 0, { "file2", "file" }, name::encrypt_source_box, "file2", "" },
        { 1, { "folder", "file" }, name::decrypt_output_box, "file", "" },
    };
    for (const auto& row : rows) {
        const QString on = row.on.empty() ? QStringLiteral("page") : testing::qt(row.on);
        QTest::addRow("%s on %s, page %d", qPrintable(row.dropped.join(u'+')), qPrintable(on), row.page)
            << row.page << row.dropped << on << QString::fromLatin1(row.source) << QString::fromLatin1(row.output);
    }
}

void MainWindowTest::drop_lands_by_what_and_where() {
    QFETCH(int, page);
    QFETCH(QStringList, dropped);
    QFETCH(QString, on);
    QFETCH(QString, source);
    QFETCH(QString, output);
    QTemporaryDir folder;
    // The row's keys become real paths here, and the same map later gives the text expected in the
    // boxes.
    const QMap<QString, QString> paths {
        { QStringLiteral("file"), folder.filePath(QStringLiteral("拖来的.bin")) },
        { QStringLiteral("file2"), folder.filePath(QStringLiteral("第二个.bin")) },
        { QStringLiteral("folder"), folder.filePath(QStringLiteral("输出")) },
    };
    // Opening for writing creates the file; the unnamed QFile closes it at the end of the
    // statement, so it stays empty.
    QFile(paths[QStringLiteral("file")]).open(QIODevice::WriteOnly);
    QFile(paths[QStringLiteral("file2")]).open(QIODevice::WriteOnly);
    QVERIFY(QDir().mkdir(paths[QStringLiteral("folder")]));
    ProgramUnderTest program;
    // The page must be in front before the target is checked, because the controls of a page
    // behind are not visible.
    ui::show_tab_page(program.host, page);
    QWidget* target
        = on == QStringLiteral("page") ? program.control(name::tab_control) : program.control(on.toStdString());
    QVERIFY(target != nullptr && target->isVisible());

    // Both events keep only a pointer to this object, so it has to outlive them.
    QMimeData data;
    QList<QUrl> urls;
    for (const QString& item : dropped) {
        // A folder as a file manager hands it, with a trailing separator.
        urls << QUrl::fromLocalFile(paths[item] + (item == QStringLiteral("folder") ? QStringLiteral("/") : QString()));
    }
    data.setUrls(urls);
    const QPointF point = QRectF(target->rect()).center();
    // The enter has to go first: Qt remembers the widget that accepted it and delivers the drop
    // there.
    QDragEnterEvent enter(point.toPoint(), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &enter);
    QVERIFY(enter.isAccepted());
    QDropEvent drop(point, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &drop);
    QVERIFY(drop.isAccepted());

    const auto source_box = page == 0 ? name::encrypt_source_box : name::decrypt_source_box;
    const auto output_box = page == 0 ? name::encrypt_output_box : name::decrypt_output_box;
    QCOMPARE(text_of(program, source_box), source.isEmpty() ? QString() : paths[source]);
    // The map holds the folder without the separator added to its URL, so the box must show the
    // path with that separator removed.
    QCOMPARE(text_of(program, output_box), output.isEmpty() ? QString() : paths[output]);
    // A line edit takes dropped text by itself, so a path could land in a password box, above all
    // where that box is the target.
    for (std::string_view box : { name::encrypt_password_box, name::encrypt_confirm_box, name::decrypt_password_box }) {
        QVERIFY(text_of(program, box).isEmpty());
    }
    // The other page is left alone.
    QVERIFY(text_of(program, page == 0 ? name::decrypt_source_box : name::encrypt_source_box).isEmpty());
    QVERIFY(text_of(program, page == 0 ? name::decrypt_output_box : name::encrypt_output_box).isEmpty());
}

// Only a file name that begins with 加密过的 leads to page 1; the same words in the folder or further
// inside the name leave page 0. The test creates none of these files, so the paths alone differ
// between rows.
void MainWindowTest::command_line_file_fills_the_source_box_of_its_page_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("page");
    QTest::newRow("plain name") << QStringLiteral("/home/用户/报告.doc") << 0;
    QTest::newRow("encrypted name") << QStringLiteral("/home/用户/加密过的报告.doc") << 1;
    QTest::newRow("prefix only in the folder") << QStringLiteral("/home/加密过的/报告.doc") << 0;
    QTest::newRow("prefix inside the name") << QStringLiteral("/home/用户/旧的加密过的报告.doc") << 0;
}

void MainWindowTest::command_line_file_fills_the_source_box_of_its_page() {
    QFETCH(QString, path);
    QFETCH(int, page);
    ProgramUnderTest program;
    ui::open_command_line_file(program.host, path.toStdString());
    const std::string_view filled = page == 0 ? name::encrypt_source_box : name::decrypt_source_box;
    const std::string_view other = page == 0 ? name::decrypt_source_box : name::encrypt_source_box;
    QCOMPARE(text_of(program, filled), path);
    QVERIFY(text_of(program, other).isEmpty());
    // The host gives the page number as text, so page 1 is compared as "1".
    QCOMPARE(program.host.read_property(ui::main_control(name::tab_control), vaultrix::host::Property::current_page),
        std::to_string(page));
    // Visibility shows that the page itself came forward, beyond the number the host reports.
    QVERIFY(program.control(filled)->isVisible());
}
