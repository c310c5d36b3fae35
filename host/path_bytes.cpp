/*
 * Carries paths whose bytes are not valid UTF-8 between the file system, which deals in bytes, and
 * Qt's widgets, which hold QString. readable_text makes the text to show; show_path_in_box puts it
 * in a line edit and keeps the original bytes in dynamic properties, and path_in_box hands them
 * back as long as the text is unchanged. The remaining functions regain the bytes from a URL, a
 * folder's entries or the program's arguments, or make a byte path absolute.
 */
#include "host/path_bytes.h"

#include <QFile>
#include <QLineEdit>
#include <QStringDecoder>
#include <QUrl>

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace vaultrix::host {
namespace {

constexpr const char* path_bytes_property = "vaultrix_path_bytes";
constexpr const char* path_shown_property = "vaultrix_path_shown";

std::optional<QString> decoded(std::string_view part, const char* encoding) {
    QStringDecoder decoder(encoding);
    QString text = decoder.decode(QByteArrayView(part.data(), static_cast<qsizetype>(part.size())));
    if (decoder.hasError()) {
        return std::nullopt;
    }
    return text;
}

// Single bytes below 0x80 and pairs of a lead byte 0x81 to 0xFE and a trail byte 0x40 to 0xFE but
// 0x7F: the shape of GBK text (the decoder reads 0x80 and 0xFF too, as private-use characters).
bool has_gbk_shape(std::string_view part) {
    for (std::size_t i = 0; i < part.size(); ++i) {
        const auto lead = static_cast<unsigned char>(part[i]);
        if (lead < 0x80) {
            continue;
        }
        if (lead == 0x80 || lead == 0xFF || i + 1 == part.size()) {
            return false;
        }
        // Advancing `i` here consumes the trail byte, so the loop goes on with the next character.
        // The test above has made sure that this byte exists.
        const auto trail = static_cast<unsigned char>(part[++i]);
        if (trail < 0x40 || trail == 0x7F || trail == 0xFF) {
            return false;
        }
    }
    return true;
}

// The length of the UTF-8 character at the start of `bytes`, or 0 when it starts none.
std::size_t utf8_character_length(std::string_view bytes) {
    const auto lead = static_cast<unsigned char>(bytes[0]);
    // 0xC0 and 0xC1 could only start overlong forms, and 0xF5 upwards would lie beyond U+10FFFF.
    // The lead gives just the length; decoding below checks the trail bytes. `bytes` must not be
    // empty.
    const std::size_t length = lead < 0x80 ? 1
        : lead >= 0xC2 && lead < 0xE0      ? 2
        : lead >= 0xE0 && lead < 0xF0      ? 3
        : lead >= 0xF0 && lead < 0xF5      ? 4
                                           : 0;
    if (length == 0 || length > bytes.size()) {
        return 0;
    }
    return decoded(bytes.substr(0, length), "UTF-8") ? length : 0;
}

// Character by character: UTF-8 where it is (the program's own prefix "加密过的" before a GBK
// name), else a GBK pair, else U+FFFD for the byte.
QString readable_part(std::string_view part) {
    if (auto utf8 = decoded(part, "UTF-8")) {
        return *utf8;
    }
    QString text;
    std::size_t i = 0;
    while (i < part.size()) {
        if (const std::size_t length = utf8_character_length(part.substr(i))) {
            text += *decoded(part.substr(i, length), "UTF-8");
            i += length;
            continue;
        }
        if (const std::string_view pair = part.substr(i, 2); pair.size() == 2 && has_gbk_shape(pair)) {
            if (auto gbk = decoded(pair, "GBK");
                gbk && !gbk->isEmpty() && gbk->at(0).category() != QChar::Other_PrivateUse) {
                text += *gbk;
                i += 2;
                continue;
            }
        }
        // Only one byte is given up, and the next is tried afresh as the start of a character:
        // "a", 0xFF, "b" becomes "a", U+FFFD, "b".
        text += QChar(QChar::ReplacementCharacter);
        ++i;
    }
    return text;
}

bool is_utf8(std::string_view bytes) {
    return decoded(bytes, "UTF-8").has_value();
}

} // namespace

// Each part between separators is decoded on its own, so a GBK file name does not affect how the
// UTF-8 folders before it are read.
QString readable_text(std::string_view bytes) {
    QString text;
    std::size_t start = 0;
    // `start` may equal the size after a closing separator: "a/" ends with an empty part, and the
    // break leaves the loop.
    while (start <= bytes.size()) {
        // No byte of a GBK character's second half is "/" or a line break.
        const std::size_t end = bytes.find_first_of("/\n", start);
        const std::size_t stop = end == std::string_view::npos ? bytes.size() : end;
        text += readable_part(bytes.substr(start, stop - start));
        if (end == std::string_view::npos) {
            break;
        }
        text += QChar::fromLatin1(bytes[end]);
        start = end + 1;
    }
    return text;
}

void show_path_in_box(QLineEdit* box, std::string_view bytes) {
    const QString shown = readable_text(bytes);
    // An invalid QVariant removes a dynamic property, so a path shown earlier leaves no bytes
    // behind.
    if (is_utf8(bytes)) {
        box->setProperty(path_bytes_property, QVariant());
        box->setProperty(path_shown_property, QVariant());
    } else {
        box->setProperty(path_bytes_property, QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size())));
        box->setProperty(path_shown_property, shown);
    }
    // Comes last because setText emits textChanged at once: a slot that calls path_in_box then
    // finds properties that match the new text.
    box->setText(shown);
}

std::optional<std::string> path_in_box(const QLineEdit* box) {
    const QVariant kept = box->property(path_bytes_property);
    // Empty also for a path shown from valid UTF-8, which keeps no bytes. After an edit the kept
    // bytes no longer belong to the text; typing the same text again makes them count once more.
    if (!kept.isValid() || box->text() != box->property(path_shown_property).toString()) {
        return std::nullopt;
    }
    const QByteArray bytes = kept.toByteArray();
    return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

std::string local_path_bytes(const QUrl& url) {
    // The fully encoded form is plain ASCII, so toLatin1 loses nothing, and the escapes turn
    // directly into bytes: "%B0%A1" becomes 0xB0 0xA1.
    const QByteArray bytes = QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1());
    return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

std::optional<std::string> file_bytes_for(const QString& path) {
    const QByteArray encoded = QFile::encodeName(path);
    const std::string own(encoded.constData(), static_cast<std::size_t>(encoded.size()));
    std::error_code error;
    if (std::filesystem::exists(std::filesystem::path(own), error)) {
        return own;
    }
    const auto slash = own.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string(".") : own.substr(0, slash + 1);
    const QString name = path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
    std::optional<std::string> found;
    for (std::filesystem::directory_iterator entry(folder.empty() ? "/" : folder, error), end; !error && entry != end;
         entry.increment(error)) {
        const std::string entry_name = entry->path().filename().native();
        // `path` may hold the name as Qt decodes it or as readable_text shows it, so a match with
        // either counts.
        if (QFile::decodeName(QByteArray(entry_name.data(), static_cast<qsizetype>(entry_name.size()))) != name
            && readable_text(entry_name) != name) {
            continue;
        }
        if (found) {
            return std::nullopt; // two names Qt cannot tell apart
        }
        // The folder stays as it was given: "dir/x" yields "dir/" and the entry's name, and a bare
        // name gets no "./" in front.
        found = (slash == std::string::npos ? std::string() : own.substr(0, slash + 1)) + entry_name;
    }
    return found;
}

std::string argument_bytes(int argc, char** argv, const QString& argument) {
    bool options_ended = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view given(argv[i]);
        if (!options_ended && given == "--") {
            options_ended = true;
            continue;
        }
        // A lone "-" counts as an argument, and after "--" so does "-x". Of two arguments that
        // decode alike, the first is returned.
        const bool option = !options_ended && given.starts_with('-') && given != "-";
        if (!option && QString::fromLocal8Bit(argv[i]) == argument) {
            return std::string(given);
        }
    }
    return argument.toStdString();
}

std::string absolute_path_bytes(const std::string& path) {
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(std::filesystem::path(path), error);
    // Normalizing works on the text alone and follows no links: "/a/b/../c" becomes "/a/c". On an
    // error the path comes back unchanged.
    return error ? path : absolute.lexically_normal().native();
}

} // namespace vaultrix::host
