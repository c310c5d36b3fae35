// The AVX2 path of bitsliced DES: this file alone is compiled with -mavx2, and it contains
// no library code, so nothing built for AVX2 can leak into the rest of the program.
#include "cipher/des_bitslice_detail.h"
#include "cipher/des_bitslice_kernel.h"

namespace vaultrix::des_bitslice {

namespace {
using Avx2Slice = std::uint64_t __attribute__((vector_size(32))); // 256 blocks per slice set
}

void run_avx2_passes(std::uint8_t* blocks, std::size_t passes, const std::uint64_t* round_keys) {
    run_batches<Avx2Slice>(blocks, passes, round_keys);
}

} // namespace vaultrix::des_bitslice
