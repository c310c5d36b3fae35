// What a job does to each chunk of its source, by direction and algorithm (internal header).
#pragma once

#include "cipher/password_cipher.h"
#include "jobs/job_source.h"
#include "jobs/job_types.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace vaultrix {

// Chunk k covers bytes [k * chunk, (k + 1) * chunk) of the container for DES (so that a DES
// chunk is whole blocks) and of the source for RC4. Encrypting DES, a container's first chunk
// starts with the 4-byte length field and its last ends with the fill; decrypting DES, the first
// chunk's first block gives the plaintext length, and the output is the container's bytes
// [4, 4 + length). fill, cipher and output may run on three different threads, but each of them
// MUST take the chunks one at a time and in order, and a chunk MUST be filled before it is
// ciphered and ciphered before its output is taken. Encrypting DES from a stream, the length is
// known only at its end: the first chunk goes out with a placeholder in its first block, and
// late_first_block gives the block to write over it once the last chunk is read (the blocks are
// independent under ECB).
class ChunkWork {
public:
    // `chunk` MUST be a multiple of the DES block size; `source_size` is nullopt for a stream.
    ChunkWork(JobDirection direction, CipherAlgorithm algorithm, ByteView password, std::size_t chunk,
        std::optional<std::uint64_t> source_size);
    ~ChunkWork();

    // The size of the chunks' byte sequence (the container when encrypting DES), when known.
    std::optional<std::uint64_t> total() const { return total_; }

    struct Filled {
        JobOutcome outcome = JobOutcome::success;
        std::size_t length = 0; // bytes of the buffer to cipher
        std::size_t source_bytes = 0;
        bool last = false;
        // Encrypting DES from a stream: the plaintext bytes read to the buffer's start, which
        // cipher moves into their place.
        std::size_t plaintext = 0;
    };
    // Reads chunk `index` into `buffer` (chunk bytes long).
    Filled fill(std::size_t index, std::span<std::uint8_t> buffer, JobSourceReader& reader);

    // Ciphers a filled chunk in place, its first `filled.length` bytes: a DES chunk's blocks
    // spread over the cores, RC4 going on with its keystream.
    void cipher(std::span<std::uint8_t> data, const Filled& filled);

    struct Output {
        JobOutcome outcome = JobOutcome::success;
        ByteView bytes;
    };
    // The bytes of ciphered chunk `index` that belong to the output; not_decryptable when the
    // first block of a DES container fails the container rules.
    Output output(std::size_t index, std::span<const std::uint8_t> data);

    // After the last chunk: a DES container read from a stream must have had the size its length
    // field gave.
    JobOutcome finish() const;

    // What output() makes of the first chunk's result. refuse_random: RC4 decryption whose result
    // looks random (content_check.h) is content_looks_random before a byte goes out.
    // hold_random: DES decryption from a stream whose plaintext looks random is held back
    // (holding()) rather than refused, as only the stream's end can tell: a right password makes
    // it end exactly where the length field says. describe: libmagic's description of an RC4
    // result goes into the findings.
    struct ContentRules {
        bool refuse_random = false;
        bool hold_random = false;
        bool describe = false;
    };
    // Set before the first chunk; `findings` (not null) outlives the work and is read after it.
    void set_content_rules(ContentRules rules, JobFindings* findings);
    // Whether the output from here on is to be held back until the job has succeeded; asked on
    // the thread that takes output().
    bool holding() const { return holding_; }

    // After the last chunk of a DES container encrypted from a stream: its first block,
    // enciphered, now that it can hold the plaintext's length; nullopt when the first chunk was
    // the last and went out whole.
    std::optional<std::array<std::uint8_t, des_block_size>> late_first_block();

private:
    bool encrypt_;
    bool rc4_;
    std::size_t chunk_;
    std::optional<std::uint64_t> source_size_;
    std::optional<std::uint64_t> total_;
    std::optional<Rc4Cipher> rc4_cipher_;
    std::optional<DesEcbCipher> des_cipher_;
    Filled fill_container_from_stream(std::size_t index, std::span<std::uint8_t> buffer, JobSourceReader& reader);
    void place_stream_chunk(std::span<std::uint8_t> data, const Filled& filled);
    Filled fill_container_for_decrypt(std::size_t index, std::span<std::uint8_t> buffer, JobSourceReader& reader);
    Output judge_first_chunk(std::span<const std::uint8_t> result);

    ContentRules rules_;
    JobFindings* findings_ = nullptr;
    bool holding_ = false; // written by output only

    std::uint64_t read_ = 0; // written by fill only
    // Encrypting DES from a stream: the plaintext bytes of the first block, kept (wiped once
    // used) while the length is not known, and whether the first chunk went out without it.
    std::array<std::uint8_t, des_block_size> first_block_ {};
    bool first_block_late_ = false;
    // Encrypting DES from a stream: the bytes a chunk carries into the next, as fill counts them
    // (fill only) and as cipher keeps them (cipher only; plaintext, wiped at the end).
    std::size_t carried_ = 0;
    bool stream_ended_ = false; // fill only
    std::array<std::uint8_t, des_length_field_size> carry_ {};
    std::size_t carry_size_ = 0;
    bool placed_first_ = false;
    std::uint64_t plaintext_end_ = 0; // written by output only
    std::uint64_t expected_total_ = 0; // written by fill only
};

} // namespace vaultrix
