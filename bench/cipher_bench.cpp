// Throughput of our DES-ECB and RC4 beside OpenSSL's and nettle's, single-threaded, all on the
// same 64 MiB buffer, with a summary of our ratio to the best peer after the table.
//
// OpenSSL picks its RC4 code by CPU capability. Besides its path in this process (whatever
// OPENSSL_ia32cap says, usually unset), the summary measures it once more in a child process
// with --openssl_rc4_mask=MASK as OPENSSL_ia32cap (default below; an empty mask skips it).
#include "cipher/des_bitslice.h"
#include "cipher/des_key_schedule.h"
#include "cipher/des_table.h"
#include "cipher/password_cipher.h"

#include <benchmark/benchmark.h>
#include <nettle/arcfour.h>
#include <nettle/des.h>
#include <openssl/evp.h>
#include <openssl/provider.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include <unistd.h>

namespace {

using vaultrix::Bytes;
using vaultrix::DesDirection;
using vaultrix::DesKey;

constexpr std::size_t buffer_size = 64u << 20;

// The fastest RC4 path of OpenSSL 3.0 on x86-64 here: bits 20 (byte-wide state) and 30 (Intel
// tuning) cleared, the rest as the CPU reports.
constexpr const char* default_openssl_rc4_mask = "~0x40100000";

const Bytes& password() {
    static const Bytes bytes = { 'b', 'e', 'n', 'c', 'h', ' ', 'p', 'a', 's', 's', 'w', 'o', 'r', 'd' };
    return bytes;
}

// The one buffer every benchmark works on, in place.
std::vector<std::uint8_t>& shared_buffer() {
    static std::vector<std::uint8_t> buffer = [] {
        std::vector<std::uint8_t> bytes(buffer_size);
        std::mt19937_64 random(2026);
        std::generate(bytes.begin(), bytes.end(), [&] { return static_cast<std::uint8_t>(random()); });
        return bytes;
    }();
    return buffer;
}

// What DES as FIPS 46-3 defines it sees as the key: the folded key with each byte bit-mirrored.
DesKey standard_des_key() {
    DesKey key = vaultrix::fold_des_key(password());
    for (std::uint8_t& byte : key) {
        std::uint8_t reversed = 0;
        for (int bit = 0; bit < 8; ++bit) {
            reversed = static_cast<std::uint8_t>(reversed | (((byte >> bit) & 1u) << (7 - bit)));
        }
        byte = reversed;
    }
    return key;
}

void count_bytes(benchmark::State& state) {
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(buffer_size));
}

// --- Ours ---

void des_table(benchmark::State& state, DesDirection direction) {
    auto& buffer = shared_buffer();
    const DesKey key = vaultrix::fold_des_key(password());
    for (auto _ : state) {
        vaultrix::des_ecb_table(buffer, key, direction);
        benchmark::ClobberMemory();
    }
    count_bytes(state);
}

// des_ecb as the cipher runs it: bitsliced, the fastest path this CPU has.
void des_bitsliced(benchmark::State& state, DesDirection direction) {
    auto& buffer = shared_buffer();
    const DesKey key = vaultrix::fold_des_key(password());
    for (auto _ : state) {
        vaultrix::des_ecb(buffer, key, direction);
        benchmark::ClobberMemory();
    }
    count_bytes(state);
}

void des_bitsliced_portable(benchmark::State& state, DesDirection direction) {
    auto& buffer = shared_buffer();
    const auto subkeys = vaultrix::des_subkeys(vaultrix::fold_des_key(password()));
    for (auto _ : state) {
        vaultrix::des_ecb_bitsliced_portable(buffer, subkeys, direction);
        benchmark::ClobberMemory();
    }
    count_bytes(state);
}

void rc4_ours(benchmark::State& state) {
    auto& buffer = shared_buffer();
    for (auto _ : state) {
        vaultrix::rc4_crypt(buffer, password());
        benchmark::ClobberMemory();
    }
    count_bytes(state);
}

// --- OpenSSL, through EVP and its legacy provider ---

struct CipherContext {
    std::unique_ptr<EVP_CIPHER, decltype(&EVP_CIPHER_free)> cipher { nullptr, EVP_CIPHER_free };
    std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> context { nullptr, EVP_CIPHER_CTX_free };
};

bool load_openssl_providers() {
    static const bool loaded
        = OSSL_PROVIDER_load(nullptr, "legacy") != nullptr && OSSL_PROVIDER_load(nullptr, "default") != nullptr;
    return loaded;
}

std::optional<CipherContext> openssl_context(const char* name, const std::uint8_t* key, int key_length, bool encipher) {
    if (!load_openssl_providers()) {
        return std::nullopt;
    }
    CipherContext c;
    c.cipher.reset(EVP_CIPHER_fetch(nullptr, name, nullptr));
    c.context.reset(EVP_CIPHER_CTX_new());
    const int enc = encipher ? 1 : 0;
    if (!c.cipher || !c.context
        || EVP_CipherInit_ex2(c.context.get(), c.cipher.get(), nullptr, nullptr, enc, nullptr) != 1
        || EVP_CIPHER_CTX_set_key_length(c.context.get(), key_length) != 1
        || EVP_CipherInit_ex2(c.context.get(), nullptr, key, nullptr, enc, nullptr) != 1
        || EVP_CIPHER_CTX_set_padding(c.context.get(), 0) != 1) {
        return std::nullopt;
    }
    return c;
}

void openssl_run(benchmark::State& state, const char* name, const std::uint8_t* key, int key_length, bool encipher) {
    auto c = openssl_context(name, key, key_length, encipher);
    if (!c) {
        state.SkipWithError("OpenSSL cipher not available (legacy provider missing?)");
        return;
    }
    auto& buffer = shared_buffer();
    for (auto _ : state) {
        int written = 0;
        if (EVP_CipherUpdate(c->context.get(), buffer.data(), &written, buffer.data(), static_cast<int>(buffer.size()))
                != 1
            || written != static_cast<int>(buffer.size())) {
            state.SkipWithError("EVP_CipherUpdate failed");
            return;
        }
        benchmark::ClobberMemory();
    }
    count_bytes(state);
}

void des_openssl(benchmark::State& state, DesDirection direction) {
    const DesKey key = standard_des_key();
    openssl_run(state, "DES-ECB", key.data(), 8, direction == DesDirection::encipher);
}

void rc4_openssl(benchmark::State& state) {
    openssl_run(state, "RC4", password().data(), static_cast<int>(password().size()), true);
}

// --- nettle ---

void des_nettle(benchmark::State& state, DesDirection direction) {
    const DesKey key = standard_des_key();
    des_ctx context;
    des_set_key(&context, key.data()); // a weak key would only be reported, not refused
    auto& buffer = shared_buffer();
    for (auto _ : state) {
        if (direction == DesDirection::encipher) {
            des_encrypt(&context, buffer.size(), buffer.data(), buffer.data());
        } else {
            des_decrypt(&context, buffer.size(), buffer.data(), buffer.data());
        }
        benchmark::ClobberMemory();
    }
    count_bytes(state);
}

void rc4_nettle(benchmark::State& state) {
    arcfour_ctx context;
    arcfour_set_key(&context, password().size(), password().data());
    auto& buffer = shared_buffer();
    for (auto _ : state) {
        arcfour_crypt(&context, buffer.size(), buffer.data(), buffer.data());
        benchmark::ClobberMemory();
    }
    count_bytes(state);
}

void register_benchmarks() {
    const auto add = [](const char* name, auto function, auto... arguments) {
        benchmark::RegisterBenchmark(name, function, arguments...)->Unit(benchmark::kMillisecond)->MinTime(1.0);
    };
    for (DesDirection direction : { DesDirection::encipher, DesDirection::decipher }) {
        const bool enc = direction == DesDirection::encipher;
        add(enc ? "DES_encipher/vaultrix_table" : "DES_decipher/vaultrix_table", des_table, direction);
        add(enc ? "DES_encipher/vaultrix_bitsliced" : "DES_decipher/vaultrix_bitsliced", des_bitsliced, direction);
        add(enc ? "DES_encipher/vaultrix_portable" : "DES_decipher/vaultrix_portable", des_bitsliced_portable,
            direction);
        add(enc ? "DES_encipher/openssl" : "DES_decipher/openssl", des_openssl, direction);
        add(enc ? "DES_encipher/nettle" : "DES_decipher/nettle", des_nettle, direction);
    }
    add("RC4/vaultrix", rc4_ours);
    add("RC4/openssl", rc4_openssl);
    add("RC4/nettle", rc4_nettle);
}

// --- Summary ---

// Keeps bytes per second by benchmark name while printing as usual.
class RecordingReporter : public benchmark::ConsoleReporter {
public:
    RecordingReporter()
        : ConsoleReporter(isatty(STDOUT_FILENO) ? OO_ColorTabular : OO_Tabular) { }

    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            // With --benchmark_repetitions the median, reported after the single runs, wins.
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name != "median") {
                continue;
            }
            const auto rate = run.counters.find("bytes_per_second");
            if (!run.error_occurred && rate != run.counters.end()) {
                rates[run.run_name.function_name] = rate->second.value;
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }

    std::map<std::string, double> rates;
};

std::optional<double> rate_of(const std::map<std::string, double>& rates, const std::string& name) {
    const auto found = rates.find(name);
    return found == rates.end() ? std::nullopt : std::optional(found->second);
}

double megabytes(double bytes_per_second) {
    return bytes_per_second / 1e6;
}

void print_group(const std::map<std::string, double>& rates, const std::string& group,
    const std::vector<std::string>& ours, const std::vector<std::pair<std::string, double>>& peers) {
    const auto best = std::max_element(
        peers.begin(), peers.end(), [](const auto& a, const auto& b) { return a.second < b.second; });
    std::printf("%s\n", group.c_str());
    for (const auto& [name, rate] : peers) {
        std::printf("  %-34s %9.1f MB/s\n", name.c_str(), megabytes(rate));
    }
    for (const std::string& name : ours) {
        const auto rate = rate_of(rates, group + "/" + name);
        if (!rate) {
            continue;
        }
        if (best == peers.end()) {
            std::printf("  %-34s %9.1f MB/s\n", name.c_str(), megabytes(*rate));
        } else {
            std::printf("  %-34s %9.1f MB/s  %6.2f x best peer (%s)\n", name.c_str(), megabytes(*rate),
                *rate / best->second, best->first.c_str());
        }
    }
}

std::vector<std::pair<std::string, double>> peers_of(
    const std::map<std::string, double>& rates, const std::string& group, const std::vector<std::string>& names) {
    std::vector<std::pair<std::string, double>> peers;
    for (const std::string& name : names) {
        if (const auto rate = rate_of(rates, group + "/" + name)) {
            peers.emplace_back(name, *rate);
        }
    }
    return peers;
}

bool plausible_mask(std::string_view mask) {
    return !mask.empty()
        && std::all_of(mask.begin(), mask.end(), [](char c) { return std::strchr("0123456789abcdefABCDEFx~:", c); });
}

// OpenSSL reads OPENSSL_ia32cap once at start, so its RC4 under another mask needs another
// process: this program again, running only that benchmark.
std::optional<double> openssl_rc4_in_child(const std::string& mask) {
    char self[4096];
    const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
    if (length <= 0 || std::string_view(self, static_cast<std::size_t>(length)).find('\'') != std::string_view::npos) {
        return std::nullopt;
    }
    const std::string command = "OPENSSL_ia32cap='" + mask + "' '" + std::string(self, static_cast<std::size_t>(length))
        + "' --openssl_rc4_mask= --benchmark_filter='^RC4/openssl/' --benchmark_format=json 2>/dev/null";
    FILE* child = popen(command.c_str(), "r");
    if (!child) {
        return std::nullopt;
    }
    std::string output;
    char chunk[4096];
    for (std::size_t n; (n = std::fread(chunk, 1, sizeof chunk, child)) > 0;) {
        output.append(chunk, n);
    }
    if (pclose(child) != 0) {
        return std::nullopt;
    }
    const auto at = output.find("\"bytes_per_second\":");
    if (at == std::string::npos) {
        return std::nullopt;
    }
    return std::strtod(output.c_str() + at + std::strlen("\"bytes_per_second\":"), nullptr);
}

void print_summary(const std::map<std::string, double>& rates, const std::string& rc4_mask) {
    std::printf("\nSummary: single thread, %zu MiB buffer, MB/s = 10^6 bytes/s; AVX2 path %s\n", buffer_size >> 20,
        vaultrix::des_bitslice_avx2_supported() ? "in use" : "not available, portable path in use");
    const std::vector<std::string> our_des = { "vaultrix_table", "vaultrix_bitsliced", "vaultrix_portable" };
    for (const std::string group : { "DES_encipher", "DES_decipher" }) {
        print_group(rates, group, our_des, peers_of(rates, group, { "openssl", "nettle" }));
    }

    auto rc4_peers = peers_of(rates, "RC4", { "openssl", "nettle" });
    const auto openssl_default = rate_of(rates, "RC4/openssl");
    if (plausible_mask(rc4_mask) && openssl_default) {
        if (const auto masked = openssl_rc4_in_child(rc4_mask)) {
            rc4_peers.emplace_back("openssl OPENSSL_ia32cap=" + rc4_mask, *masked);
        } else {
            std::printf("(OpenSSL RC4 under OPENSSL_ia32cap=%s could not be measured)\n", rc4_mask.c_str());
        }
    }
    print_group(rates, "RC4", { "vaultrix" }, rc4_peers);
    if (const auto ours = rate_of(rates, "RC4/vaultrix"); ours && openssl_default) {
        std::printf("  %-34s %9s       %6.2f x openssl in this process\n", "", "", *ours / *openssl_default);
    }
}

} // namespace

int main(int argc, char** argv) {
    std::string rc4_mask = default_openssl_rc4_mask;
    bool json = false;
    std::vector<char*> arguments;
    for (int i = 0; i < argc; ++i) {
        constexpr std::string_view flag = "--openssl_rc4_mask=";
        const std::string_view argument = argv[i];
        json = json || argument == "--benchmark_format=json";
        if (argument.starts_with(flag)) {
            rc4_mask = argument.substr(flag.size());
        } else {
            arguments.push_back(argv[i]);
        }
    }
    int count = static_cast<int>(arguments.size());
    benchmark::Initialize(&count, arguments.data());
    if (benchmark::ReportUnrecognizedArguments(count, arguments.data())) {
        return 2;
    }

    register_benchmarks();
    RecordingReporter reporter;
    if (json) {
        benchmark::RunSpecifiedBenchmarks(); // machine-readable output only, no summary
    } else {
        benchmark::RunSpecifiedBenchmarks(&reporter);
        print_summary(reporter.rates, rc4_mask);
    }
    benchmark::Shutdown();
    return 0;
}
