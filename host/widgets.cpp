#include "host/widgets.h"

#include "host/path_bytes.h"
#include "host/reader_speech.h"
#include "host/window_builder.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QFontMetrics>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QPainter>
#include <QScreen>
#include <QShortcut>
#include <QSpacerItem>
#include <QStyleOptionTab>
#include <QStyleOptionTabWidgetFrame>
#include <QStylePainter>
#include <QTabBar>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <filesystem>
#include <system_error>
#include <utility>

namespace vaultrix::host {

LayoutWindow::LayoutWindow(QSize outer_size, Qt::WindowFlags flags, QWidget* parent)
    : QMainWindow(parent, flags)
    , outer_size_(outer_size) {
    setFixedSize(outer_size_);
}

void LayoutWindow::centre_on_screen() {
    const QRect screen_area = screen()->geometry();
    // A window grown to show its text whole is centred as it stands.
    const QSize outer = outer_size_.expandedTo(frameGeometry().size());
    move(screen_area.left() + (screen_area.width() - outer.width()) / 2,
        screen_area.top() + (screen_area.height() - outer.height()) / 2);
}

void LayoutWindow::set_minimum_client_height(int height) {
    minimum_client_height_ = height;
    fit_frame();
}

void LayoutWindow::fit_frame() {
    const QSize frame = frameGeometry().size() - geometry().size();
    QSize inner = outer_size_ - frame;
    inner.setHeight(std::max(inner.height(), minimum_client_height_));
    if (inner != size()) {
        setFixedSize(inner);
        centre_on_screen();
    }
}

void LayoutWindow::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        close();
        return;
    }
    QMainWindow::keyPressEvent(event);
}

void LayoutWindow::closeEvent(QCloseEvent* event) {
    QMainWindow::closeEvent(event);
    if (event->isAccepted()) {
        emit closed();
    }
}

void LayoutWindow::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    fit_frame();
}

bool LayoutWindow::event(QEvent* event) {
    // The window manager tells the frame's size only once the window is on screen.
    if (event->type() == QEvent::WindowActivate || event->type() == QEvent::Move) {
        QTimer::singleShot(0, this, &LayoutWindow::fit_frame);
    }
    return QMainWindow::event(event);
}

MenuShortcutKeeper::MenuShortcutKeeper(QWidget* window, std::vector<QKeySequence> shortcuts)
    : QObject(window)
    , window_(window)
    , shortcuts_(std::move(shortcuts)) {
    qApp->installEventFilter(this);
}

bool MenuShortcutKeeper::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::ShortcutOverride || !watched->isWidgetType()) {
        return false;
    }
    auto* widget = static_cast<QWidget*>(watched);
    if (widget->window() != window_) {
        return false;
    }
    const QKeySequence pressed(static_cast<QKeyEvent*>(event)->keyCombination());
    for (const QKeySequence& shortcut : shortcuts_) {
        if (shortcut.matches(pressed) == QKeySequence::ExactMatch) {
            event->ignore();
            return true;
        }
    }
    return false;
}

TabControl::TabControl(const std::vector<QString>& page_names, QWidget* parent)
    : QWidget(parent)
    , tab_bar_(new PageStrip(this))
    , pages_(page_names.size()) {
    tab_bar_->setObjectName(QStringLiteral("tab_strip"));
    tab_bar_->setDrawBase(false);
    // A tab stop, as any Qt program's page tabs: the arrow keys then change the page.
    tab_bar_->setFocusPolicy(Qt::TabFocus);
    for (const QString& name : page_names) {
        tab_bar_->addTab(name);
    }
    tab_bar_->move(2, 0);
    tab_bar_->resize(tab_bar_->sizeHint());
    connect(tab_bar_, &QTabBar::currentChanged, this, &TabControl::show_page);
    // The focus lands on the new page's first box, the same on both pages: the page's name is
    // what a screen reader user needs to hear. On the strip, the reader tells the tab itself.
    connect(tab_bar_, &QTabBar::currentChanged, this, [this](int page) {
        if (isVisible() && !tab_bar_->hasFocus()) {
            announce(without_mnemonic(page_name(page)), tab_bar_);
        }
    });
    setAcceptDrops(true);
    const auto bind = [this](const std::vector<QKeySequence>& keys, int step) {
        for (const QKeySequence& key : keys) {
            auto* shortcut = new QShortcut(key, this);
            shortcut->setContext(Qt::WindowShortcut);
            connect(shortcut, &QShortcut::activated, this, [this, step] {
                if (page_count() > 0) {
                    set_current_page((current_page() + step + page_count()) % page_count());
                }
            });
        }
    };
    bind(next_page_keys(), 1);
    bind(previous_page_keys(), -1);
}

std::vector<QKeySequence> TabControl::next_page_keys() {
    return { QKeySequence(Qt::CTRL | Qt::Key_Tab), QKeySequence(Qt::CTRL | Qt::Key_PageDown) };
}

std::vector<QKeySequence> TabControl::previous_page_keys() {
    // Shift+Tab comes as Backtab.
    return { QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Backtab), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Tab),
        QKeySequence(Qt::CTRL | Qt::Key_PageUp) };
}

int TabControl::page_count() const {
    return tab_bar_->count();
}

int TabControl::current_page() const {
    return tab_bar_->currentIndex();
}

void TabControl::set_current_page(int page) {
    if (page >= 0 && page < page_count()) {
        tab_bar_->setCurrentIndex(page);
    }
}

void TabControl::set_page_name(int page, const QString& name) {
    tab_bar_->setTabText(page, name);
    tab_bar_->resize(tab_bar_->sizeHint());
}

QString TabControl::page_name(int page) const {
    return tab_bar_->tabText(page);
}

void TabControl::add_to_page(QWidget* control, int page) {
    if (page < 0 || page >= static_cast<int>(pages_.size())) {
        return;
    }
    pages_[page].push_back(control);
    control->setVisible(page == current_page());

    if (qobject_cast<QLineEdit*>(control) != nullptr) {
        control->installEventFilter(this);
    }
}

int TabControl::page_of(const QWidget* control) const {
    for (std::size_t page = 0; page < pages_.size(); ++page) {
        for (const QWidget* member : pages_[page]) {
            if (member == control) {
                return static_cast<int>(page);
            }
        }
    }
    return -1;
}

void TabControl::show_page(int page) {
    // The new page and the focus on it come first, the other page goes after: hiding the
    // focused control would hand the focus down that page's controls one by one, and a screen
    // reader would announce each of them on its way.
    if (page >= 0 && page < static_cast<int>(pages_.size())) {
        for (QWidget* control : pages_[page]) {
            control->show();
        }
        for (QWidget* control : pages_[page]) {
            if (tab_bar_->hasFocus()) {
                break; // the arrow keys on the strip go on from tab to tab
            }
            if (control->focusPolicy() & Qt::TabFocus) {
                control->setFocus(Qt::OtherFocusReason);
                break;
            }
        }
    }
    for (std::size_t other = 0; other < pages_.size(); ++other) {
        if (static_cast<int>(other) != page) {
            for (QWidget* control : pages_[other]) {
                control->hide();
            }
        }
    }
}

void TabControl::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (strip_placed_in_chain_) {
        return;
    }
    strip_placed_in_chain_ = true;
    // The strip is the last stop of the pages, so the focus starts in the first box.
    QWidget* last = nullptr;
    for (const auto& page : pages_) {
        for (QWidget* control : page) {
            if (control->focusPolicy() & Qt::TabFocus) {
                last = control;
            }
        }
    }
    if (last != nullptr) {
        QWidget::setTabOrder(last, tab_bar_);
    }
}

void TabControl::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    QStyleOptionTabWidgetFrame frame;
    frame.initFrom(this);
    frame.rect = rect().adjusted(0, tab_bar_->height() - 1, 0, 0);
    frame.tabBarSize = tab_bar_->size();
    frame.shape = QTabBar::RoundedNorth;
    frame.tabBarRect = tab_bar_->geometry();
    style()->drawPrimitive(QStyle::PE_FrameTabWidget, &frame, &painter, this);
    // The style lightens the page inside its outline; the page keeps the window's colour, as
    // the labels and the window around it do.
    painter.fillRect(frame.rect.adjusted(1, 1, -1, -1), palette().color(QPalette::Window));
}

void PageStrip::paintEvent(QPaintEvent* event) {
    QTabBar::paintEvent(event);
    // The tab in front joins its page: the same colour inside its outline.
    if (currentIndex() >= 0) {
        QPainter painter(this);
        painter.fillRect(tabRect(currentIndex()).adjusted(2, 2, -2, 0), palette().color(QPalette::Window));
        painter.end();
        // The caption again, over the fill.
        QStyleOptionTab tab;
        initStyleOption(&tab, currentIndex());
        QStylePainter caption(this);
        caption.drawControl(QStyle::CE_TabBarTabLabel, tab);
    }
}

QLineEdit* TabControl::drop_target(int page, const char* property) const {
    if (page < 0 || page >= static_cast<int>(pages_.size())) {
        return nullptr;
    }
    for (QWidget* control : pages_[page]) {
        if (auto* box = qobject_cast<QLineEdit*>(control); box != nullptr && box->property(property).toBool()) {
            return box;
        }
    }
    return nullptr;
}

bool TabControl::take_file_drag(QEvent* event, QObject* over) {
    auto* drag = static_cast<QDropEvent*>(event);
    const DraggedPaths paths = dragged_paths(drag->mimeData());
    // By what is dropped, wherever on the page: a file is a source, a folder a place for the
    // output; a folder dropped on the source box itself is a source, for a folder run.
    const bool file = !paths.first_file.empty();
    QLineEdit* source_box = drop_target(current_page(), file_drop_property);
    const bool folder_as_source = !file && over != nullptr && over == source_box;
    QLineEdit* target = file || folder_as_source ? source_box : drop_target(current_page(), folder_drop_property);
    const std::string& path = file ? paths.first_file : paths.first_folder;
    if (path.empty() || target == nullptr) {
        return false;
    }
    drag->acceptProposedAction();
    if (event->type() == QEvent::Drop) {
        show_path_in_box(target, path);
    }
    return true;
}

void TabControl::dragEnterEvent(QDragEnterEvent* event) {
    if (!take_file_drag(event)) {
        event->ignore();
    }
}

void TabControl::dragMoveEvent(QDragMoveEvent* event) {
    if (!take_file_drag(event)) {
        event->ignore();
    }
}

void TabControl::dropEvent(QDropEvent* event) {
    if (!take_file_drag(event)) {
        event->ignore();
    }
}

bool TabControl::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop:
        // Text drops stay the box's own business; files and folders go where the page puts them.
        return take_file_drag(event, watched);
    default:
        return QWidget::eventFilter(watched, event);
    }
}

void PushButton::keyPressEvent(QKeyEvent* event) {
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (enter && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
        if (!event->isAutoRepeat()) {
            click();
        }
        return;
    }
    QPushButton::keyPressEvent(event);
}

void RadioButton::keyPressEvent(QKeyEvent* event) {
    const bool up = event->key() == Qt::Key_Up;
    if ((up || event->key() == Qt::Key_Down) && event->modifiers() == Qt::NoModifier) {
        QKeyEvent sideways(
            event->type(), up ? Qt::Key_Left : Qt::Key_Right, event->modifiers(), event->text(), event->isAutoRepeat());
        QRadioButton::keyPressEvent(&sideways);
        event->setAccepted(sideways.isAccepted());
        return;
    }
    QRadioButton::keyPressEvent(event);
}

MessageBox::MessageBox(QMessageBox::Icon icon, const QString& caption, const QString& text)
    : QMessageBox(icon, caption, text, QMessageBox::Ok) {
    setWindowModality(Qt::ApplicationModal);
    // The title bar holds the caption beside the frame's icon and buttons; room for these
    // comes as a blank row under the grid, which the box cannot shrink below.
    const QFontMetrics metrics(font());
    const int caption_room = metrics.horizontalAdvance(caption) + 8 * metrics.height();
    if (auto* grid = qobject_cast<QGridLayout*>(layout())) {
        grid->addItem(new QSpacerItem(caption_room, 0, QSizePolicy::Minimum, QSizePolicy::Fixed), grid->rowCount(), 0,
            1, grid->columnCount());
    }
}

void MessageBox::showEvent(QShowEvent* event) {
    QMessageBox::showEvent(event);
    owner_ = owner_window(this);
    centre_over_owner();
}

bool MessageBox::event(QEvent* event) {
    // The window manager's frame (its title bar) has a size only once the box is on screen:
    // centred again with it, the box's frame sits over the window's frame.
    if (!framed_ && event->type() == QEvent::WindowActivate) {
        framed_ = true;
        QTimer::singleShot(0, this, &MessageBox::centre_over_owner);
    }
    return QMessageBox::event(event);
}

void MessageBox::centre_over_owner() {
    const QRect area = owner_ != nullptr ? owner_->frameGeometry() : screen()->geometry();
    QRect frame = frameGeometry();
    frame.moveCenter(area.center());
    move(frame.topLeft());
}

int StarPasswordStyle::styleHint(
    StyleHint hint, const QStyleOption* option, const QWidget* widget, QStyleHintReturn* returned) const {
    if (hint == QStyle::SH_LineEdit_PasswordCharacter) {
        return '*';
    }
    return QProxyStyle::styleHint(hint, option, widget, returned);
}

QWidget* owner_window(const QWidget* except) {
    if (QWidget* active = QApplication::activeWindow(); active != nullptr && active != except) {
        return active;
    }
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (window->isVisible() && qobject_cast<LayoutWindow*>(window) != nullptr) {
            return window;
        }
    }
    return nullptr;
}

DraggedPaths dragged_paths(const QMimeData* data) {
    DraggedPaths paths;
    if (data == nullptr || !data->hasUrls()) {
        return paths;
    }
    for (const QUrl& url : data->urls()) {
        if (!url.isLocalFile()) {
            continue;
        }
        const std::string path = local_path_bytes(url);
        std::error_code error;
        const bool folder = std::filesystem::is_directory(std::filesystem::path(path), error);
        std::string& slot = folder ? paths.first_folder : paths.first_file;
        if (slot.empty()) {
            slot = path;
            while (folder && slot.size() > 1 && slot.back() == '/') {
                slot.pop_back(); // a folder without its trailing "/"
            }
        }
    }
    return paths;
}

} // namespace vaultrix::host
