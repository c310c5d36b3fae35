// The encrypt and decrypt jobs behind the two action buttons: they check the password, read the
// source file, run it through the cipher and write the output file beside the others, reporting
// every step in message boxes of the host. Texts are UTF-8.
#pragma once

#include "cipher/password_cipher.h"
#include "host_interface/host.h"

#include <string_view>

namespace vaultrix {

// Encrypts the file at `source_path` into output_folder + "/加密过的" + its name; an empty
// output_folder means the source's own folder.
// Shows "两次密码不一致，请重新输入！" and stops when password and confirmation differ byte for
// byte, and "密码中含有无法使用的字符，请重新输入！" when the password holds a character the
// cipher's code page (CP936) cannot hold; otherwise "加密开始！", then "加密数据成功！" or
// "加密数据失败！" with a second line saying why, in the interface `language` (0, 1, 2), which
// names the absolute path of the source that could not be read or of the output that could not
// be written. On failure nothing is written and an existing output file keeps its contents. An
// exception out of the job (or out of the host's run_with_progress) is such a failure too, never
// the end of the program.
//
// Between the start message and the outcome the job runs through host.run_with_progress: a
// window's host keeps its windows painting and, for a long job, shows a progress window saying
// `progress_texts` (the interface language's), whose Cancel ends the job with "加密数据失败！"
// and "已取消，输出文件未改动。".
//
// A folder at `source_path` runs one job per file of its tree instead (run_folder_job,
// ui/folder_jobs.h), after the same password checks.
void encrypt_file_job(host::Host& host, std::string_view source_path, std::string_view output_folder,
    std::string_view password, std::string_view confirmation, CipherAlgorithm algorithm,
    const host::ProgressTexts& progress_texts = {}, int language = 0);

// Decrypts the file at `source_path` into output_folder + "/解密过的" + its name, with the
// messages of encrypt_file_job ("解密开始！", "解密数据成功！", "解密数据失败！") and no
// confirmation. A DES file that does not open under the password is a failure, and so is RC4
// chosen for a file that opens as a DES container under the password (des_file_for_rc4),
// refused before the output is touched. A result that looks like random data (as RC4 under a
// wrong password gives) stops the job before the output gets its name, and the box
// keep_random_result_question asks, in the interface language, whether to keep it anyway: No
// (the default) leaves everything as it was and ends with "解密数据失败！" and the reason; Yes
// runs the job again without the check.
void decrypt_file_job(host::Host& host, std::string_view source_path, std::string_view output_folder,
    std::string_view password, CipherAlgorithm algorithm, const host::ProgressTexts& progress_texts = {},
    int language = 0);

} // namespace vaultrix
