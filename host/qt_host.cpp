#include "host/qt_host.h"

#include "host/accessibility.h"
#include "host/background_job.h"
#include "host/focus_return.h"
#include "host/path_bytes.h"
#include "host/program_run.h"
#include "host/qt_text.h"
#include "host/url_opener.h"
#include "host/web_view.h"
#include "host/widgets.h"
#include "host/window_builder.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QStandardPaths>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <system_error>

namespace vaultrix::host {
namespace {

Text from_qt(const QString& text) {
    return text.toStdString();
}

// An edit box's text as UTF-8, appended to `bytes` a byte at a time (no temporary copy, which a
// password must not leave behind). A UTF-16 surrogate without its partner (a paste can bring
// one) has no UTF-8 form; Qt would write "?" for it, so that different texts (passwords) would
// come out the same. It is written as the three bytes its code point would take (ED A0 80 to ED
// BF BF), which no UTF-8 reader accepts: the jobs then report the text as unusable.
template <typename Bytes> void append_box_text(Bytes& bytes, QStringView text) {
    const auto put = [&](char32_t byte) { bytes.push_back(static_cast<char>(byte)); };
    for (qsizetype i = 0; i < text.size(); ++i) {
        char32_t code = text[i].unicode();
        if (QChar::isHighSurrogate(code) && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            code = QChar::surrogateToUcs4(text[i], text[i + 1]);
            ++i;
        }
        if (code < 0x80) {
            put(code);
        } else if (code < 0x800) {
            put(0xC0 | (code >> 6));
            put(0x80 | (code & 0x3F));
        } else if (code < 0x10000) {
            put(0xE0 | (code >> 12));
            put(0x80 | ((code >> 6) & 0x3F));
            put(0x80 | (code & 0x3F));
        } else {
            put(0xF0 | (code >> 18));
            put(0x80 | ((code >> 12) & 0x3F));
            put(0x80 | ((code >> 6) & 0x3F));
            put(0x80 | (code & 0x3F));
        }
    }
}

Text box_text_from_qt(const QString& text) {
    Text bytes;
    bytes.reserve(static_cast<std::size_t>(text.size()) * 3);
    append_box_text(bytes, text);
    return bytes;
}

Text caption_of(QObject* object) {
    if (auto* button = qobject_cast<QAbstractButton*>(object)) {
        return from_qt(button->text());
    }
    if (auto* label = qobject_cast<QLabel*>(object)) {
        return from_qt(label->text());
    }
    if (auto* action = qobject_cast<QAction*>(object)) {
        return from_qt(action->text());
    }
    return {};
}

void set_caption(QObject* object, const QString& caption) {
    if (auto* button = qobject_cast<QAbstractButton*>(object)) {
        button->setText(caption);
    } else if (auto* label = qobject_cast<QLabel*>(object)) {
        label->setText(caption);
    } else if (auto* action = qobject_cast<QAction*>(object)) {
        // The shortcut is the action's own and stays beside whatever caption it gets.
        action->setText(caption);
    }
}

// A folder's path as the file system names it: native separators, none at the end but on the root.
Text folder_path(const QString& folder) {
    QString path = QDir::toNativeSeparators(QDir::cleanPath(folder));
    return from_qt(path);
}

// The first of `folders` that is a folder, as an absolute path, or the home folder (a missing
// start folder would leave its name in the dialog's field). Relative paths are the working
// directory's, the folder the program was started in.
QString first_folder_of(const QStringList& folders) {
    for (const QString& folder : folders) {
        const QFileInfo info(folder);
        if (!folder.isEmpty() && info.isDir()) {
            return info.absoluteFilePath();
        }
    }
    return QDir::homePath();
}

// The file-open dialog, which also takes a file whose name is no UTF-8: Qt lists it with U+FFFD
// for what it cannot decode and then finds no file by that name. The chosen file is told by the
// bytes the system names it with.
class OpenFileDialog final : public QFileDialog {
public:
    using QFileDialog::QFileDialog;

    std::string chosen_bytes() const {
        const QString file = selectedFiles().value(0);
        const QByteArray encoded = QFile::encodeName(file);
        return undecodable_.value_or(std::string(encoded.constData(), static_cast<std::size_t>(encoded.size())));
    }

protected:
    void accept() override {
        undecodable_.reset();
        const QString file = selectedFiles().value(0);
        if (!file.isEmpty() && !QFileInfo::exists(file)) {
            std::error_code error;
            if (auto bytes = file_bytes_for(file); bytes && std::filesystem::is_regular_file(*bytes, error)) {
                undecodable_ = std::move(bytes);
                QDialog::accept();
                return;
            }
        }
        QFileDialog::accept();
    }

private:
    std::optional<std::string> undecodable_;
};

} // namespace

QtHost::QtHost() {
    install_accessibility();
    install_password_masking();
    // Wraps the style in use (the platform's, or the one chosen with -style) once.
    if (dynamic_cast<StarPasswordStyle*>(QApplication::style()) == nullptr) {
        QApplication::setStyle(new StarPasswordStyle(QApplication::style()->name()));
    }
}

QtHost::~QtHost() = default;

void QtHost::add_layout(WindowLayout layout) {
    std::string name(layout.name);
    layouts_.insert_or_assign(std::move(name), std::move(layout));
}

bool QtHost::has_layout(std::string_view window) const {
    return layouts_.find(window) != layouts_.end();
}

std::unique_ptr<QWidget> QtHost::build_window(std::string_view window_name, QWidget* parent) {
    const auto layout = layouts_.find(window_name);
    if (layout == layouts_.end()) {
        return nullptr;
    }
    std::unique_ptr<QWidget> built = build_layout_window(layout->second, parent);
    windows_.insert_or_assign(layout->first, QPointer<QWidget>(built.get()));
    return built;
}

QWidget* QtHost::window(std::string_view name) const {
    const auto found = windows_.find(name);
    return found == windows_.end() ? nullptr : found->second.data();
}

QObject* QtHost::find_control(Control control) const {
    QWidget* owner = window(control.window);
    if (owner == nullptr) {
        return nullptr;
    }
    return owner->findChild<QObject*>(to_qt(control.name));
}

SecretText QtHost::read_secret_text(Control control) {
    SecretText bytes;
    if (auto* box = qobject_cast<QLineEdit*>(find_control(control))) {
        const QString text = box->text(); // shares the box's own buffer: no copy
        bytes.reserve(static_cast<std::size_t>(text.size()) * 3); // never grows, so never copied
        append_box_text(bytes, text);
    }
    return bytes;
}

Text QtHost::read_property(Control control, Property property) {
    QObject* object = find_control(control);
    switch (property) {
    case Property::caption:
        return caption_of(object);
    case Property::text:
        if (auto* box = qobject_cast<QLineEdit*>(object)) {
            return path_in_box(box).value_or(box_text_from_qt(box->text()));
        }
        return {};
    case Property::current_page:
        if (auto* tabs = qobject_cast<TabControl*>(object)) {
            return std::to_string(tabs->current_page());
        }
        return {};
    case Property::address:
        if (auto* view = qobject_cast<WebView*>(object)) {
            return view->address();
        }
        return {};
    case Property::chosen_file:
        if (auto* component = qobject_cast<FileDialogComponent*>(object)) {
            return component->chosen_file;
        }
        return {};
    case Property::accessible_name:
        if (auto* widget = qobject_cast<QWidget*>(object)) {
            return from_qt(widget->accessibleName());
        }
        return {};
    case Property::accessible_description:
        if (auto* widget = qobject_cast<QWidget*>(object)) {
            return from_qt(widget->accessibleDescription());
        }
        return {};
    }
    return {};
}

void QtHost::write_property(Control control, Property property, std::string_view value) {
    QObject* object = find_control(control);
    switch (property) {
    case Property::caption:
        set_caption(object, to_qt(value));
        return;
    case Property::text:
        if (auto* box = qobject_cast<QLineEdit*>(object)) {
            show_path_in_box(box, value);
        }
        return;
    case Property::current_page:
        if (auto* tabs = qobject_cast<TabControl*>(object)) {
            tabs->set_current_page(to_qt(value).toInt());
        }
        return;
    case Property::address:
        if (auto* view = qobject_cast<WebView*>(object)) {
            view->set_address(value);
        }
        return;
    case Property::chosen_file:
        return;
    case Property::accessible_name:
        if (auto* widget = qobject_cast<QWidget*>(object)) {
            widget->setAccessibleName(to_qt(value));
        }
        return;
    case Property::accessible_description:
        if (auto* widget = qobject_cast<QWidget*>(object)) {
            widget->setAccessibleDescription(to_qt(value));
        }
        return;
    }
}

void QtHost::show_message(std::string_view text) {
    const FocusReturn focus_return;
    // A path in the text (of a file that could not be read) comes as the system named it.
    MessageBox box(QMessageBox::NoIcon, QStringLiteral("信息："), readable_text(text));
    box.exec();
}

bool QtHost::ask_yes_no(std::string_view text, std::string_view yes, std::string_view no) {
    const FocusReturn focus_return;
    MessageBox box(QMessageBox::Question, QStringLiteral("信息："), to_qt(text));
    box.setStandardButtons(QMessageBox::NoButton); // the two answers take the place of OK
    auto* yes_button = box.addButton(to_qt(yes), QMessageBox::YesRole);
    auto* no_button = box.addButton(to_qt(no), QMessageBox::NoRole);
    box.setDefaultButton(no_button);
    box.setEscapeButton(no_button);
    box.exec();
    return box.clickedButton() == yes_button;
}

bool QtHost::choose_file(Control component_control, std::string_view box_path) {
    auto* component = qobject_cast<FileDialogComponent*>(find_control(component_control));
    if (component == nullptr) {
        return false;
    }
    const FocusReturn focus_return;
    OpenFileDialog dialog(QApplication::activeWindow());
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setWindowModality(Qt::ApplicationModal);
    const QFileInfo in_box(to_qt(box_path));
    if (!box_path.empty() && in_box.isFile()) {
        dialog.selectFile(in_box.absoluteFilePath());
    } else {
        const QString box_folder = box_path.empty() ? QString() : in_box.isDir() ? in_box.filePath() : in_box.path();
        dialog.setDirectory(first_folder_of({ box_folder, last_dialog_folder_ }));
    }
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return false;
    }
    const QString file = dialog.selectedFiles().front();
    component->chosen_file = dialog.chosen_bytes();
    last_dialog_folder_ = QFileInfo(file).absolutePath();
    return true;
}

Text QtHost::browse_for_folder(std::string_view title, std::span<const std::string_view> start_folders) {
    const FocusReturn focus_return;
    QStringList folders;
    for (const std::string_view folder : start_folders) {
        folders << to_qt(folder);
    }
    QFileDialog dialog(QApplication::activeWindow(), to_qt(title), first_folder_of(folders));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setOption(QFileDialog::ShowDirsOnly);
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setWindowModality(Qt::ApplicationModal);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return {};
    }
    const QFileInfo folder(dialog.selectedFiles().front());
    if (!folder.isDir()) {
        return {};
    }
    last_dialog_folder_ = folder.absoluteFilePath();
    return folder_path(folder.absoluteFilePath());
}

void QtHost::show_window_modal(std::string_view window_name) {
    const FocusReturn focus_return;
    std::unique_ptr<QWidget> window = build_window(window_name, QApplication::activeWindow());
    auto* modal = qobject_cast<LayoutWindow*>(window.get());
    if (modal == nullptr) {
        return;
    }
    QEventLoop loop;
    QObject::connect(modal, &LayoutWindow::closed, &loop, &QEventLoop::quit);
    modal->setWindowModality(Qt::ApplicationModal);
    modal->show();
    loop.exec();
}

void QtHost::set_tab_caption(Control tab_control, int page, std::string_view caption) {
    auto* tabs = qobject_cast<TabControl*>(find_control(tab_control));
    if (tabs == nullptr || page < 1 || page > tabs->page_count()) {
        return;
    }
    tabs->set_page_name(page - 1, to_qt(caption));
}

bool QtHost::open_url(std::string_view address, std::function<void()> when_not_opened) {
    return open_in_browser(address, std::move(when_not_opened));
}

void QtHost::focus_control(Control control) {
    if (auto* widget = qobject_cast<QWidget*>(find_control(control)); widget != nullptr && widget->isVisible()) {
        widget->setFocus(Qt::OtherFocusReason);
    }
}

void QtHost::run_with_progress(JobProgress& progress, const ProgressTexts& texts, const std::function<void()>& work) {
    bool close_requested = false;
    {
        const FocusReturn focus_return;
        close_requested
            = run_on_worker_with_progress_window(progress, texts, owner_window(), work, progress_window_delay_)
                  .close_requested;
    }
    if (close_requested) {
        end_program(0);
    }
}

void QtHost::end_program(int code) {
    run_end_hook_once();
    std::exit(code);
}

} // namespace vaultrix::host
