// Paths as the system names them: bytes, which need not be UTF-8. A file from an archive made on
// Chinese Windows is named in GBK ("\xb1\xa8\xb8\xe6.txt", 报告.txt), and the program must open it
// by those bytes and name its output with them, as vaultrix-cli does. A box keeps such a path's
// bytes beside the readable text it shows for them.
#pragma once

#include <QByteArray>
#include <QString>

#include <optional>
#include <string>
#include <string_view>

class QLineEdit;
class QUrl;

namespace vaultrix::host {

// `bytes` for a person to read: each part between "/" and line breaks as UTF-8 where it is
// valid UTF-8, else as GBK where it is valid GBK, else as UTF-8 with U+FFFD for what is not.
QString readable_text(std::string_view bytes);

// Shows `bytes` in `box` readably and keeps them, so that path_in_box gives them back exactly
// while the box still shows that text.
void show_path_in_box(QLineEdit* box, std::string_view bytes);

// The bytes show_path_in_box kept for the text `box` shows now; nullopt when the box shows other
// text (typed, pasted) or was given valid UTF-8, which its text then stands for.
std::optional<std::string> path_in_box(const QLineEdit* box);

// A local file URL's path as bytes: its percent-encoded bytes decoded as they stand (a file
// manager writes a GBK name as %B1%A8%B8%E6), which QUrl::toLocalFile would turn into U+FFFD.
std::string local_path_bytes(const QUrl& url);

// The path of a file Qt names `path` (a dialog's choice, where Qt decoded its bytes as UTF-8 and
// put U+FFFD for what was not, or the readable name a person typed): its own bytes when a file
// has them, else the bytes of the one entry of its folder whose name Qt decodes, or readable_text
// reads, as the same text; nullopt when there is none or more.
std::optional<std::string> file_bytes_for(const QString& path);

// The bytes of the command-line argument that a parser of `argv` (decoded by
// QString::fromLocal8Bit) gave as the file `argument`: the first one after the program's name
// that decodes to it and is no option ("-" is a file, and after "--" everything is). The decoded
// text itself, as UTF-8, when none does.
std::string argument_bytes(int argc, char** argv, const QString& argument);

// `path` made absolute against the working directory and its "." and ".." parts resolved by
// name, its bytes kept; `path` itself when the working directory cannot be told.
std::string absolute_path_bytes(const std::string& path);

} // namespace vaultrix::host
