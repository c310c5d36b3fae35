// The Qt widgets behind the layout's control kinds that Qt has no exact match for.
#pragma once

#include <QKeySequence>
#include <QMainWindow>
#include <QMessageBox>
#include <QPointer>
#include <QProxyStyle>
#include <QPushButton>
#include <QRadioButton>
#include <QString>
#include <QTabBar>
#include <QWidget>

#include <string>
#include <vector>

class QLineEdit;
class QMimeData;

namespace vaultrix::host {

// A window built from a layout: fixed outer size (frame and title bar included), centred on
// its screen when shown first, closed by Esc when the focused control leaves the key alone.
class LayoutWindow final : public QMainWindow {
    Q_OBJECT
public:
    LayoutWindow(QSize outer_size, Qt::WindowFlags flags, QWidget* parent = nullptr);

    // Centres the outer frame on the window's screen: (screen - outer size) / 2, rounded toward zero.
    void centre_on_screen();
    // The window, frame and title bar aside, is at least this tall, even beyond its outer size:
    // for text that must show whole.
    void set_minimum_client_height(int height);

signals:
    void closed();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool event(QEvent* event) override;

private:
    // Shrinks the window so that window and frame together keep the outer size.
    void fit_frame();

    QSize outer_size_;
    int minimum_client_height_ = 0;
};

// Gives a window's menu shortcuts precedence over the focused control: a control of the window
// that would take such a key for itself (an edit box takes Ctrl+U, the web view most keys) does
// not see it, so the shortcut acts.
class MenuShortcutKeeper final : public QObject {
public:
    MenuShortcutKeeper(QWidget* window, std::vector<QKeySequence> shortcuts);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* window_;
    std::vector<QKeySequence> shortcuts_;
};

// The tab strip of a TabControl.
class PageStrip final : public QTabBar {
public:
    using QTabBar::QTabBar;

protected:
    void paintEvent(QPaintEvent* event) override;
};

// A tab control whose pages share its own area: the tab strip along the top, and every page's
// controls placed in the control's coordinates (strip included) and shown only while their
// page is in front.
class TabControl final : public QWidget {
    Q_OBJECT
public:
    TabControl(const std::vector<QString>& page_names, QWidget* parent);

    // The keys that bring the next page to the front (Ctrl+Tab, Ctrl+PgDown) and the one
    // before (Ctrl+Shift+Tab, Ctrl+PgUp), as in every tabbed window; both wrap around. They act
    // wherever the focus is in the window.
    static std::vector<QKeySequence> next_page_keys();
    static std::vector<QKeySequence> previous_page_keys();

    int page_count() const;
    int current_page() const;
    // Brings `page` to the front; a page outside the control changes nothing.
    void set_current_page(int page);
    void set_page_name(int page, const QString& name);
    QString page_name(int page) const;

    // Puts `control` on `page`; it is shown only while that page is in front.
    void add_to_page(QWidget* control, int page);
    // The page a control sits on, or -1.
    int page_of(const QWidget* control) const;

    QTabBar* tab_bar() const { return tab_bar_; }

protected:
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    // A file or folder dragged over an edit box of a page goes where a drop on the page would.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void show_page(int page);
    // The edit box on `page` marked with `property` (file_drop_property, folder_drop_property), or null.
    QLineEdit* drop_target(int page, const char* property) const;
    // Accepts a drag carrying a local file or folder; on a drop, writes the first file into the
    // source box of the page in front, or when it carries no file, the first folder into the
    // page's output box, or into its source box when `over` (the control under the drag) is that.
    bool take_file_drag(QEvent* event, QObject* over = nullptr);
    bool strip_placed_in_chain_ = false;

    QTabBar* tab_bar_;
    std::vector<std::vector<QWidget*>> pages_;
};

// A push button that Enter presses as well as Space, while it has the focus. It is never a
// default button: Enter anywhere else does nothing.
class PushButton final : public QPushButton {
    Q_OBJECT
public:
    using QPushButton::QPushButton;

protected:
    void keyPressEvent(QKeyEvent* event) override;
};

// A radio button whose pair sits on one line: Up and Down move to the other button of its
// group as Left and Right do, checking it on the way.
class RadioButton final : public QRadioButton {
    Q_OBJECT
public:
    using QRadioButton::QRadioButton;

protected:
    void keyPressEvent(QKeyEvent* event) override;
};

// The non-visual file-open dialog component: remembers the file chosen last with it.
class FileDialogComponent final : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    std::string chosen_file; // its bytes, as the system names it
};

// The program's message box: one OK button, wide enough for its caption as well as its text
// (a short text would otherwise leave a box too narrow for its title bar), centred over the
// active window, or the screen when there is none, without being owned by it.
class MessageBox final : public QMessageBox {
public:
    MessageBox(QMessageBox::Icon icon, const QString& caption, const QString& text);

protected:
    void showEvent(QShowEvent* event) override;
    bool event(QEvent* event) override;

private:
    void centre_over_owner();
    QPointer<QWidget> owner_; // the window the box sits over, chosen as it first shows
    bool framed_ = false; // centred again once the window manager's frame was known
};

// Shows "*" for each character of a password box.
class StarPasswordStyle final : public QProxyStyle {
public:
    using QProxyStyle::QProxyStyle;
    int styleHint(
        StyleHint hint, const QStyleOption* option, const QWidget* widget, QStyleHintReturn* returned) const override;
};

// The window a new dialog belongs to: the active one unless it is `except`, or else the first
// shown window built from a layout; null when there is neither.
QWidget* owner_window(const QWidget* except = nullptr);

// What a drag carries of the local file system: its first file and its first folder, each
// empty when it carries none.
struct DraggedPaths {
    std::string first_file; // its bytes, as the system names it (host/path_bytes.h)
    std::string first_folder;
};
DraggedPaths dragged_paths(const QMimeData* data);

// Mark the edit boxes of a page that take dropped files and folders (bool dynamic properties).
inline constexpr const char* file_drop_property = "vaultrix_file_drop_target";
// On each radio button of a pair named by one caption: that caption's QLabel (a QObject*).
inline constexpr const char* pair_caption_property = "vaultrix_pair_caption";
inline constexpr const char* folder_drop_property = "vaultrix_folder_drop_target";

} // namespace vaultrix::host
