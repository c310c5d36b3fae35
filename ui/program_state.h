// What the window's handlers remember between events. One value lives for the whole run;
// nothing of it is saved.
#pragma once

#include "cipher/password_cipher.h"

#include <cstdint>

namespace vaultrix::ui {

struct ProgramState {
    CipherAlgorithm encrypt_algorithm = 0; // set to 1 (DES) or 2 (RC4) by the encrypt page's radio buttons
    CipherAlgorithm decrypt_algorithm = 0; // the same for the decrypt page
    std::int32_t language_index = 0; // 0 Simplified Chinese, 1 Traditional Chinese, 2 English
};

} // namespace vaultrix::ui
