// What the window's handlers remember between events. One value lives for the whole run;
// nothing of it is saved.
#pragma once

#include "cipher/password_cipher.h"

#include <cstdint>

namespace vaultrix::ui {

struct ProgramState {
    // Set to des_algorithm or rc4_algorithm by the encrypt page's radio buttons.
    CipherAlgorithm encrypt_algorithm = no_algorithm_chosen;
    CipherAlgorithm decrypt_algorithm = no_algorithm_chosen; // the same for the decrypt page
    std::int32_t language_index = 0; // 0 Simplified Chinese, 1 Traditional Chinese, 2 English
};

} // namespace vaultrix::ui
