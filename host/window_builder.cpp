#include "host/window_builder.h"

#include "host/handler_gate.h"
#include "host/program_run.h"
#include "host/qt_text.h"

#include <QAbstractButton>
#include <QAction>
#include <QButtonGroup>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPixmap>
#include <QPushButton>
#include <QRadioButton>

#include <algorithm>
#include <limits>
#include <map>

#include "host/web_view.h"

namespace vaultrix::host {
namespace {

// A click or a menu choice that reaches a control during a job without user input (an
// accessibility tool's action, say) starts no handler: the job's wait holds them all.
void run_handler_unless_held(const Handler& handler) {
    if (!handlers_held()) {
        run_handler_or_end_program(handler);
    }
}

// Labels break lines at CR LF; Qt breaks them at LF.
QString label_text(std::string_view text) {
    return to_qt(text).replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
}

void set_menu(QMenu* menu, const std::vector<MenuItemLayout>& items, std::vector<QKeySequence>& shortcuts) {
    for (const MenuItemLayout& item : items) {
        if (item.caption == menu_separator && item.items.empty()) {
            menu->addSeparator();
            continue;
        }
        if (!item.items.empty()) {
            QMenu* popup = menu->addMenu(to_qt(item.caption));
            popup->menuAction()->setObjectName(to_qt(item.caption));
            set_menu(popup, item.items, shortcuts);
            continue;
        }
        QAction* action = menu->addAction(to_qt(item.caption));
        action->setObjectName(to_qt(item.caption));
        if (!item.shortcut.empty()) {
            action->setShortcut(QKeySequence::fromString(to_qt(item.shortcut), QKeySequence::PortableText));
            shortcuts.push_back(action->shortcut());
            // Looked up before the focused control sees the key, in every control of the program.
            action->setShortcutContext(Qt::ApplicationShortcut);
        }
        if (item.on_select) {
            QObject::connect(
                action, &QAction::triggered, action, [handler = item.on_select] { run_handler_unless_held(handler); });
        }
    }
}

void set_menu_bar(LayoutWindow& window, const std::vector<MenuItemLayout>& menu) {
    QMenuBar* bar = window.menuBar();
    std::vector<QKeySequence> shortcuts;
    for (const MenuItemLayout& item : menu) {
        QMenu* popup = bar->addMenu(to_qt(item.caption));
        popup->menuAction()->setObjectName(to_qt(item.caption));
        set_menu(popup, item.items, shortcuts);
    }
    new MenuShortcutKeeper(&window, std::move(shortcuts));
    // The bar keeps the height it has at start whatever script the captions later use, so the
    // client area and every place in it stay put.
    bar->setFixedHeight(bar->sizeHint().height());
}

void bind_click(QAbstractButton& button, const Handler& handler) {
    if (handler) {
        QObject::connect(&button, &QAbstractButton::clicked, &button, [handler] { run_handler_unless_held(handler); });
    }
}

// A label's text over the page's button-face colour; `transparent` wraps its text at the top
// and paints nothing else, over whatever lies below.
QLabel* create_label(const ControlLayout& control, QWidget* parent, bool transparent) {
    auto* label = new QLabel(label_text(control.text), parent);
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignLeft | (transparent ? Qt::AlignTop : Qt::AlignVCenter));
    label->setWordWrap(transparent);
    label->setAutoFillBackground(false);
    if (control.tab_stop) {
        // Text a keyboard, and so a screen reader, can reach: focusable, read only.
        label->setTextInteractionFlags(Qt::TextSelectableByKeyboard | Qt::TextSelectableByMouse);
        label->setFocusPolicy(Qt::StrongFocus);
    }
    return label;
}

QLineEdit* create_edit_box(const ControlLayout& control, QWidget* parent) {
    auto* box = new QLineEdit(to_qt(control.text), parent);
    if (control.password) {
        box->setEchoMode(QLineEdit::Password);
    }
    box->setMaxLength(std::numeric_limits<int>::max()); // no limit of its own
    box->setProperty(file_drop_property, control.file_drop_target);
    box->setProperty(folder_drop_property, control.folder_drop_target);
    return box;
}

QAbstractButton* create_push_button(const ControlLayout& control, QWidget* parent) {
    auto* button = new PushButton(to_qt(control.text), parent);
    button->setAutoDefault(false);
    button->setDefault(false);
    bind_click(*button, control.on_event);
    return button;
}

QAbstractButton* create_radio_button(const ControlLayout& control, QWidget* parent) {
    auto* button = new RadioButton(to_qt(control.text), parent);
    // Auto-exclusive makes it a radio button to assistive technology (else a check box);
    // which buttons exclude each other is its page's group (both pages share a parent).
    button->setAutoExclusive(true);
    button->setChecked(control.checked);
    bind_click(*button, control.on_event);
    return button;
}

QLabel* create_picture_box(const ControlLayout& control, QWidget* parent) {
    auto* picture = new QLabel(parent);
    picture->setPixmap(QPixmap(to_qt(control.text)));
    picture->setScaledContents(true);
    return picture;
}

WebView* create_web_view(const ControlLayout& control, QWidget* parent) {
    WebViewSettings settings;
    settings.address = std::string(control.text);
    auto* view = new WebView(settings, parent);
    if (control.on_event) {
        view->set_before_navigate([handler = control.on_event] { run_handler_or_end_program(handler); });
    }
    return view;
}

// Creates one control as a child of `parent`, or null for a kind that has no widget (a
// file-open dialog component becomes an object of `window`; the tab control is made apart).
QWidget* create_control(const ControlLayout& control, QWidget* parent, QObject* window) {
    switch (control.kind) {
    case ControlKind::label:
        return create_label(control, parent, false);
    case ControlKind::transparent_label:
        return create_label(control, parent, true);
    case ControlKind::edit_box:
        return create_edit_box(control, parent);
    case ControlKind::push_button:
        return create_push_button(control, parent);
    case ControlKind::radio_button:
        return create_radio_button(control, parent);
    case ControlKind::picture_box:
        return create_picture_box(control, parent);
    case ControlKind::web_view:
        return create_web_view(control, parent);
    case ControlKind::file_open_dialog:
        (new FileDialogComponent(window))->setObjectName(to_qt(control.name));
        return nullptr;
    case ControlKind::tab_control:
        return nullptr;
    }
    return nullptr;
}

// The tab control with its pages; the page keys beat the focused control too (the web view
// would take Ctrl+Tab).
TabControl* create_tab_control(const ControlLayout& control, QWidget* client, LayoutWindow& window) {
    std::vector<QString> names;
    for (std::string_view name : control.pages) {
        names.push_back(to_qt(name));
    }
    auto* tabs = new TabControl(names, client);
    std::vector<QKeySequence> page_keys = TabControl::next_page_keys();
    for (const QKeySequence& key : TabControl::previous_page_keys()) {
        page_keys.push_back(key);
    }
    new MenuShortcutKeeper(&window, std::move(page_keys));
    return tabs;
}

// The window's frame: title, icon, menu bar and an empty client area, not yet shown.
std::unique_ptr<LayoutWindow> create_frame(const WindowLayout& layout, QWidget* parent) {
    const Qt::WindowFlags flags = (parent != nullptr ? Qt::Dialog : Qt::Window) | Qt::CustomizeWindowHint
        | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
    auto window
        = std::make_unique<LayoutWindow>(QSize(layout.outer_size.width, layout.outer_size.height), flags, parent);
    window->setObjectName(to_qt(layout.name));
    window->setWindowTitle(to_qt(layout.title));
    if (!layout.icon.empty()) {
        window->setWindowIcon(QIcon(to_qt(layout.icon)));
    }
    if (!layout.menu.empty()) {
        set_menu_bar(*window, layout.menu);
    }
    auto* client = new QWidget(window.get());
    client->setObjectName(QStringLiteral("client_area"));
    window->setCentralWidget(client);
    return window;
}

// Without a role of its own a control is named by its caption (buttons, labels) or by the
// label whose buddy it is (edit boxes).
void set_accessibility(QWidget& widget, const ControlLayout& control) {
    widget.setAccessibleName(to_qt(control.role));
    widget.setAccessibleDescription(to_qt(control.description));
}

// Each label with a buddy labels that control for assistive technology; a label whose buddy is
// a radio button labels the button's whole exclusive group (pair_caption_property).
void set_buddies(QWidget& window, const std::vector<ControlLayout>& controls) {
    for (const ControlLayout& control : controls) {
        if (control.buddy.empty()) {
            continue;
        }
        auto* label = window.findChild<QLabel*>(to_qt(control.name));
        auto* named = window.findChild<QWidget*>(to_qt(control.buddy));
        if (label == nullptr || named == nullptr) {
            continue;
        }
        auto* radio = qobject_cast<QRadioButton*>(named);
        if (radio == nullptr || radio->group() == nullptr) {
            label->setBuddy(named);
            continue;
        }
        for (QAbstractButton* member : radio->group()->buttons()) {
            member->setProperty(pair_caption_property, QVariant::fromValue(static_cast<QObject*>(label)));
        }
    }
}

// Transparent labels may share their boxes, but neither may hide the other's text (the About
// window's Chinese and English blocks): a label whose box starts inside the text of one built
// before it, and overlaps it across, moves down below that text. How tall a text is depends on
// the fonts (a CJK font's lines are taller) and the scale, which a layout cannot know.
void keep_overlapping_texts_apart(QWidget& window, const std::vector<ControlLayout>& controls) {
    constexpr int gap = 4;
    std::vector<QLabel*> placed;
    for (const ControlLayout& control : controls) {
        if (control.kind != ControlKind::transparent_label) {
            continue;
        }
        auto* label = window.findChild<QLabel*>(to_qt(control.name));
        if (label == nullptr) {
            continue;
        }
        for (const QLabel* earlier : placed) {
            const int text_bottom = earlier->y() + earlier->heightForWidth(earlier->width());
            const bool across
                = label->x() < earlier->x() + earlier->width() && earlier->x() < label->x() + label->width();
            if (across && label->y() > earlier->y() && label->y() < text_bottom + gap) {
                label->move(label->x(), text_bottom + gap);
            }
        }
        placed.push_back(label);
    }
    // A box shorter than its text (the English block's last line at some fonts and scales) grows
    // to hold it, and the window's client area with it.
    int lowest = 0;
    for (QLabel* label : placed) {
        const int text_height = label->heightForWidth(label->width());
        if (label->height() < text_height) {
            label->resize(label->width(), text_height);
        }
        lowest = std::max(lowest, label->mapTo(&window, QPoint(0, label->height())).y());
    }
    if (auto* layout_window = qobject_cast<LayoutWindow*>(&window); layout_window != nullptr && !placed.empty()) {
        layout_window->set_minimum_client_height(lowest + gap);
    }
}

// A control's name, place, focus and accessible texts, as its layout gives them.
void place_control(QWidget& widget, const ControlLayout& control) {
    widget.setObjectName(to_qt(control.name));
    widget.setGeometry(control.place.left, control.place.top, control.size.width, control.size.height);
    if (!control.tab_stop) {
        widget.setFocusPolicy(Qt::NoFocus);
    }
    set_accessibility(widget, control);
}

// Puts a control on its page of `tabs`; the radio buttons of one page exclude each other.
void add_to_page(QWidget& widget, int page, TabControl& tabs, std::map<int, QButtonGroup*>& radio_groups) {
    if (auto* radio = qobject_cast<QRadioButton*>(&widget)) {
        QButtonGroup*& group = radio_groups[page];
        if (group == nullptr) {
            group = new QButtonGroup(&tabs);
            group->setExclusive(true);
        }
        group->addButton(radio);
    }
    tabs.add_to_page(&widget, page);
}

} // namespace

QString without_mnemonic(const QString& caption) {
    QString plain;
    for (qsizetype i = 0; i < caption.size(); ++i) {
        if (caption[i] == QLatin1Char('&') && i + 1 < caption.size()) {
            ++i;
        }
        plain.append(caption[i]);
    }
    return plain;
}

std::unique_ptr<LayoutWindow> build_layout_window(const WindowLayout& layout, QWidget* parent) {
    std::unique_ptr<LayoutWindow> window = create_frame(layout, parent);
    QWidget* client = window->centralWidget();
    TabControl* tabs = nullptr;
    std::map<int, QButtonGroup*> radio_groups;
    for (const ControlLayout& control : layout.controls) {
        const bool on_page = control.page != no_page && tabs != nullptr;
        QWidget* widget = control.kind == ControlKind::tab_control
            ? (tabs = create_tab_control(control, client, *window))
            : create_control(control, on_page ? static_cast<QWidget*>(tabs) : client, window.get());
        if (widget == nullptr) {
            continue;
        }
        place_control(*widget, control);
        if (on_page) {
            add_to_page(*widget, control.page, *tabs, radio_groups);
        }
    }
    set_buddies(*window, layout.controls);
    keep_overlapping_texts_apart(*window, layout.controls);
    window->centre_on_screen();
    if (layout.on_created) {
        run_handler_or_end_program(layout.on_created);
    }
    return window;
}

} // namespace vaultrix::host
