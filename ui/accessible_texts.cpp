#include "ui/accessible_texts.h"

#include "ui/main_window.h"

#include <algorithm>

namespace vaultrix::ui {

const AccessibleRow* accessible_row(std::string_view control) {
    const auto* row = std::find_if(accessible_rows.begin(), accessible_rows.end(),
        [control](const AccessibleRow& candidate) { return candidate.control == control; });
    return row == accessible_rows.end() ? nullptr : row;
}

void apply_accessible_texts(host::Host& host, int language) {
    const auto column = static_cast<std::size_t>(language);
    for (const AccessibleRow& row : accessible_rows) {
        host.write_property(main_control(row.control), host::Property::accessible_name, row.names[column]);
        host.write_property(
            main_control(row.control), host::Property::accessible_description, row.descriptions[column]);
    }
}

} // namespace vaultrix::ui
