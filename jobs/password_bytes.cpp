#include "jobs/password_bytes.h"

#include <iconv.h>

namespace vaultrix {
namespace {

class Converter {
public:
    Converter(const char* to, const char* from)
        : handle_(iconv_open(to, from)) { }
    ~Converter() {
        if (valid())
            iconv_close(handle_);
    }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;

    bool valid() const { return handle_ != reinterpret_cast<iconv_t>(-1); }
    iconv_t handle() const { return handle_; }

private:
    iconv_t handle_;
};

} // namespace

std::optional<Bytes> password_bytes(std::string_view text) {
    if (text.find('\0') != std::string_view::npos)
        return std::nullopt;
    if (text.empty())
        return Bytes {};
    Converter converter("CP936", "UTF-8");
    if (!converter.valid())
        return std::nullopt;

    // A CP936 character takes at most two bytes and its UTF-8 form at least one.
    Bytes encoded(2 * text.size());
    char* in = const_cast<char*>(text.data());
    std::size_t in_left = text.size();
    char* out = reinterpret_cast<char*>(encoded.data());
    std::size_t out_left = encoded.size();
    // Without //TRANSLIT or //IGNORE, iconv stops with EILSEQ at the first character it cannot
    // convert; a positive count would mean characters were replaced, which would merge keys.
    const std::size_t replaced = iconv(converter.handle(), &in, &in_left, &out, &out_left);
    if (replaced != 0 || in_left != 0)
        return std::nullopt;
    encoded.resize(encoded.size() - out_left);
    return encoded;
}

} // namespace vaultrix
