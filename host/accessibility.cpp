#include "host/accessibility.h"

#include "host/line_edit_accessible.h"
#include "host/reader_speech.h"
#include "host/web_view.h"
#include "host/widgets.h"
#include "host/window_builder.h"

#include <QAccessible>
#include <QAccessibleObject>
#include <QAccessibleWidget>
#include <QApplication>
#include <QDialogButtonBox>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPointer>
#include <QRadioButton>
#include <QTabBar>
#include <QTimer>
#include <QWindow>

#include <map>

namespace vaultrix::host {
namespace {

// The top-level windows a user can see, as Qt lists them for assistive technology otherwise:
// no popups (their menus are listed under the menu bar) and no desktop.
QObjectList shown_windows() {
    QObjectList shown;
    for (QWindow* window : QGuiApplication::topLevelWindows()) {
        if (!window->isVisible() || window->type() == Qt::Popup || window->type() == Qt::Desktop) {
            continue;
        }
        if (QAccessibleInterface* root = window->accessibleRoot(); root != nullptr && root->object() != nullptr) {
            shown.append(root->object());
        }
    }
    return shown;
}

// The program: Qt lists every top-level window, the web engine's hidden off-screen one too.
class ProgramAccessible final : public QAccessibleApplication {
public:
    int childCount() const override { return static_cast<int>(shown_windows().size()); }

    QAccessibleInterface* child(int index) const override {
        const QObjectList windows = shown_windows();
        return index >= 0 && index < windows.size() ? QAccessible::queryAccessibleInterface(windows.at(index))
                                                    : nullptr;
    }

    int indexOfChild(const QAccessibleInterface* child) const override {
        return child == nullptr ? -1 : static_cast<int>(shown_windows().indexOf(child->object()));
    }
};

// One page tab of a tab control's strip. Qt's own reports the tab in front as focused, never
// as selected.
class PageTabAccessible final : public QAccessibleInterface, public QAccessibleActionInterface {
public:
    PageTabAccessible(QTabBar* strip, int index)
        : strip_(strip)
        , index_(index) { }

    bool isValid() const override { return strip_ != nullptr && index_ < strip_->count(); }
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return strip_ != nullptr ? strip_->window()->windowHandle() : nullptr; }

    QAccessibleInterface* parent() const override { return QAccessible::queryAccessibleInterface(strip_.data()); }
    QAccessibleInterface* child(int) const override { return nullptr; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }

    QString text(QAccessible::Text kind) const override {
        if (!isValid()) {
            return {};
        }
        switch (kind) {
        case QAccessible::Name:
            return strip_->accessibleTabName(index_).isEmpty() ? without_mnemonic(strip_->tabText(index_))
                                                               : strip_->accessibleTabName(index_);
        case QAccessible::Description:
            return strip_->tabToolTip(index_);
        default:
            return {};
        }
    }
    void setText(QAccessible::Text, const QString&) override { }

    QRect rect() const override {
        if (!isValid()) {
            return {};
        }
        const QRect tab = strip_->tabRect(index_);
        return QRect(strip_->mapToGlobal(tab.topLeft()), tab.size());
    }

    QAccessible::Role role() const override { return QAccessible::PageTab; }

    QAccessible::State state() const override {
        QAccessible::State state;
        if (!isValid()) {
            state.invalid = true;
            return state;
        }
        state.selectable = true;
        state.selected = index_ == strip_->currentIndex();
        state.invisible = !strip_->isVisible();
        state.disabled = !strip_->isTabEnabled(index_);
        state.focusable = strip_->focusPolicy() != Qt::NoFocus;
        state.focused = state.focusable && state.selected && strip_->hasFocus();
        return state;
    }

    void* interface_cast(QAccessible::InterfaceType type) override {
        return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this) : nullptr;
    }

    QStringList actionNames() const override { return { pressAction() }; }
    void doAction(const QString& action) override {
        if (isValid() && action == pressAction()) {
            strip_->setCurrentIndex(index_);
        }
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

private:
    QPointer<QTabBar> strip_;
    int index_;
};

// The strip of a tab control: its page tabs only (Qt's own adds the two scroll buttons, which
// this strip, sized to its tabs, never shows), named as the tab control is.
class TabStripAccessible final : public QAccessibleWidget {
public:
    explicit TabStripAccessible(QTabBar* strip)
        : QAccessibleWidget(strip, QAccessible::PageTabList) {
        page_changed_ = QObject::connect(strip, &QTabBar::currentChanged, strip, [this] { tell_selection(); });
    }

    ~TabStripAccessible() override {
        QObject::disconnect(page_changed_);
        for (const auto& [index, id] : tabs_) {
            QAccessible::deleteAccessibleInterface(id);
        }
    }

    int childCount() const override { return strip()->count(); }

    QAccessibleInterface* child(int index) const override {
        if (index < 0 || index >= strip()->count()) {
            return nullptr;
        }
        QAccessible::Id& id = tabs_[index];
        if (id == 0) {
            id = QAccessible::registerAccessibleInterface(new PageTabAccessible(strip(), index));
        }
        return QAccessible::accessibleInterface(id);
    }

    int indexOfChild(const QAccessibleInterface* child) const override {
        for (const auto& [index, id] : tabs_) {
            if (QAccessible::accessibleInterface(id) == child) {
                return index;
            }
        }
        return -1;
    }

    QString text(QAccessible::Text kind) const override {
        if (kind == QAccessible::Name) {
            if (QWidget* control = strip()->parentWidget();
                control != nullptr && !control->accessibleName().isEmpty()) {
                return control->accessibleName();
            }
        }
        return QAccessibleWidget::text(kind);
    }

private:
    QTabBar* strip() const { return static_cast<QTabBar*>(widget()); }

    // Tells assistive technology that the selection moved, on the tabs it has met.
    void tell_selection() {
        if (!QAccessible::isActive()) {
            return;
        }
        QAccessible::State changed;
        changed.selected = true;
        for (const auto& [index, id] : tabs_) {
            QAccessibleStateChangeEvent event(QAccessible::accessibleInterface(id), changed);
            QAccessible::updateAccessibility(&event);
        }
    }

    mutable std::map<int, QAccessible::Id> tabs_;
    QMetaObject::Connection page_changed_;
};

// A radio button as Qt's own tells it, and labelled by the caption of its pair ("格式："): Qt's
// own knows only a label whose buddy the button is, and a label has one buddy.
class RadioAccessible final : public QAccessibleWidget {
public:
    explicit RadioAccessible(QRadioButton* radio)
        : QAccessibleWidget(radio, QAccessible::RadioButton) { }

    QString text(QAccessible::Text kind) const override {
        if (kind == QAccessible::Name && widget()->accessibleName().isEmpty()) {
            return without_mnemonic(radio()->text());
        }
        return QAccessibleWidget::text(kind);
    }

    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleWidget::state();
        state.checkable = true;
        state.checked = radio()->isChecked();
        return state;
    }

    QStringList actionNames() const override {
        return QStringList { toggleAction() } + QAccessibleWidget::actionNames();
    }
    void doAction(const QString& action) override {
        if (action == toggleAction() || action == pressAction()) {
            radio()->click();
        } else {
            QAccessibleWidget::doAction(action);
        }
    }

    QList<QPair<QAccessibleInterface*, QAccessible::Relation>> relations(QAccessible::Relation match) const override {
        auto related = QAccessibleWidget::relations(match);
        QObject* caption = radio()->property(pair_caption_property).value<QObject*>();
        if ((match & QAccessible::Label) && caption != nullptr) {
            if (QAccessibleInterface* label = QAccessible::queryAccessibleInterface(caption)) {
                related.append({ label, QAccessible::Label });
            }
        }
        return related;
    }

private:
    QRadioButton* radio() const { return static_cast<QRadioButton*>(widget()); }
};

// A message box's row of buttons hands the focus on to a button (its focus proxy), and Qt's
// own reports the row focused as well, so that a reader would meet two focused objects.
class ButtonRowAccessible final : public QAccessibleWidget {
public:
    explicit ButtonRowAccessible(QDialogButtonBox* row)
        : QAccessibleWidget(row, QAccessible::Grouping) { }

    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleWidget::state();
        state.focused = state.focused && QApplication::focusWidget() == widget();
        return state;
    }
};

QAccessibleInterface* program_interface(const QString& class_name, QObject* object) {
    // Asked once for each class from the object's own up; answer only for its own.
    if (object == nullptr || class_name != QLatin1String(object->metaObject()->className())) {
        return nullptr;
    }
    if (object == qApp) {
        return new ProgramAccessible;
    }
    if (auto* window = qobject_cast<LayoutWindow*>(object); window != nullptr && window->windowType() == Qt::Dialog) {
        return new QAccessibleWidget(window, QAccessible::Dialog);
    }
    if (auto* strip = qobject_cast<QTabBar*>(object); strip != nullptr && qobject_cast<TabControl*>(strip->parent())) {
        return new TabStripAccessible(strip);
    }
    if (auto* view = qobject_cast<WebView*>(object)) {
        // A named group around the engine's view, whose interface (the engine's own) holds the
        // page's tree: its links are read by their names.
        return new QAccessibleWidget(view, QAccessible::Grouping);
    }
    if (auto* row = qobject_cast<QDialogButtonBox*>(object)) {
        return new ButtonRowAccessible(row);
    }
    if (auto* radio = qobject_cast<QRadioButton*>(object)) {
        return new RadioAccessible(radio);
    }
    if (auto* box = qobject_cast<QLineEdit*>(object)) {
        return line_edit_accessible(box);
    }
    return nullptr;
}

WebView* enclosing_web_view(QWidget* widget) {
    for (QWidget* ancestor = widget != nullptr ? widget->parentWidget() : nullptr; ancestor != nullptr;
         ancestor = ancestor->parentWidget()) {
        if (auto* view = qobject_cast<WebView*>(ancestor)) {
            return view;
        }
    }
    return nullptr;
}

// Qt tells the focus as the engine widget's, a nameless object inside the view. Once it has
// (the focus event follows the change), tell it as the view's, and then the page's element that
// has the focus (WebView::tell_focused_element_again).
void tell_web_view_focus(QWidget* before, QWidget* now) {
    WebView* view = enclosing_web_view(now);
    if (view == nullptr || enclosing_web_view(before) == view) {
        return;
    }
    QTimer::singleShot(0, view, [view = QPointer<WebView>(view)] {
        if (view != nullptr && QAccessible::isActive() && view->hasFocus()) {
            QAccessibleEvent event(view.data(), QAccessible::Focus);
            QAccessible::updateAccessibility(&event);
            view->tell_focused_element_again();
        }
    });
}

// A password box's characters stand for themselves nowhere: Qt's line edit tells every character
// typed, removed or replaced in its text events (AT-SPI's text-changed, which a screen reader
// reads aloud), although its accessible text is masked. The events are told with one mask
// character per character instead, as the box shows them.
QAccessible::UpdateHandler next_update_handler = nullptr;

bool is_password_box(QObject* object) {
    const auto* box = qobject_cast<QLineEdit*>(object);
    return box != nullptr && box->echoMode() != QLineEdit::Normal;
}

QString masked(const QString& text) {
    return QString(text.size(), password_mask_character);
}

void tell_update(QAccessibleEvent* event);

void forward_update(QAccessibleEvent* event) {
    if (next_update_handler != nullptr) {
        next_update_handler(event);
        return;
    }
    // Without a handler Qt hands the event to the platform's bridge (AT-SPI).
    QAccessible::installUpdateHandler(nullptr);
    QAccessible::updateAccessibility(event);
    QAccessible::installUpdateHandler(tell_update);
}

void tell_update(QAccessibleEvent* event) {
    if (event->type() == QAccessible::NameChanged || event->type() == QAccessible::DescriptionChanged) {
        forward_update(event);
        // Qt's own event carries no text a reader can speak.
        if (QAccessibleInterface* changed = event->accessibleInterface()) {
            tell_text_change(changed, event->type(),
                changed->text(
                    event->type() == QAccessible::NameChanged ? QAccessible::Name : QAccessible::Description));
        }
        return;
    }
    QObject* box = event->object();
    if (!is_password_box(box)) {
        forward_update(event);
        return;
    }
    switch (event->type()) {
    case QAccessible::TextInserted: {
        const auto* typed = static_cast<QAccessibleTextInsertEvent*>(event);
        QAccessibleTextInsertEvent told(box, typed->changePosition(), masked(typed->textInserted()));
        told.setCursorPosition(typed->cursorPosition());
        forward_update(&told);
        return;
    }
    case QAccessible::TextRemoved: {
        const auto* removed = static_cast<QAccessibleTextRemoveEvent*>(event);
        QAccessibleTextRemoveEvent told(box, removed->changePosition(), masked(removed->textRemoved()));
        told.setCursorPosition(removed->cursorPosition());
        forward_update(&told);
        return;
    }
    case QAccessible::TextUpdated: {
        const auto* replaced = static_cast<QAccessibleTextUpdateEvent*>(event);
        QAccessibleTextUpdateEvent told(
            box, replaced->changePosition(), masked(replaced->textRemoved()), masked(replaced->textInserted()));
        told.setCursorPosition(replaced->cursorPosition());
        forward_update(&told);
        return;
    }
    default:
        forward_update(event);
        return;
    }
}

} // namespace

void install_password_masking() {
    QAccessible::UpdateHandler previous = QAccessible::installUpdateHandler(tell_update);
    if (previous != tell_update) {
        next_update_handler = previous;
    }
}

void install_accessibility() {
    install_password_masking();
    static bool installed = false;
    if (installed) {
        return;
    }
    installed = true;
    QAccessible::installFactory(program_interface);
    // An interface for the program made before the factory was there is Qt's own.
    if (QAccessibleInterface* program = QAccessible::queryAccessibleInterface(qApp);
        program != nullptr && dynamic_cast<ProgramAccessible*>(program) == nullptr) {
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(program));
    }
    QObject::connect(qApp, &QApplication::focusChanged, qApp, tell_web_view_focus);
}

} // namespace vaultrix::host
