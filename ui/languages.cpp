#include "ui/languages.h"

#include "ui/accessible_texts.h"
#include "ui/main_window.h"

namespace vaultrix::ui {

void apply_language_captions(host::Host& host, int language) {
    for (const CaptionRow& row : caption_rows) {
        const std::string_view text = row.texts[static_cast<std::size_t>(language)];
        if (row.target.control.empty()) {
            host.set_tab_caption(main_control(tab_control_name), row.target.page, text);
        } else {
            host.write_property(main_control(row.target.control), host::Property::caption, text);
        }
    }
}

const JobProgressTexts& progress_texts_for(const ProgramState& state) {
    const bool known = state.language_index >= 0 && state.language_index < language_count;
    return job_progress_texts[known ? static_cast<std::size_t>(state.language_index) : 0];
}

void switch_language(host::Host& host, ProgramState& state) {
    state.language_index += 1;
    if (state.language_index < 0 || state.language_index >= language_count) {
        state.language_index = 0;
    }
    apply_language_captions(host, state.language_index);
    host.write_property(main_control(language_button_name), host::Property::caption,
        language_names[static_cast<std::size_t>(state.language_index)]);
    // What a screen reader says follows the captions.
    apply_accessible_texts(host, state.language_index);
}

} // namespace vaultrix::ui
