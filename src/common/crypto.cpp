#include "common/crypto.hpp"

#include <openssl/err.h>
#include <openssl/evp.h>
#include <sys/random.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstring>
#include <exception>
#include <memory>
#include <vector>

#include "common/errors.hpp"
#include "common/memory.hpp"

namespace common {

namespace {

[[noreturn]] void throw_openssl(const char* what) {
    // Takes the oldest queued error; the rest are cleared below so that a later failure does not
    // report a stale one.
    unsigned long code = ERR_get_error();
    char buf[256] = "unknown error";
    if (code != 0) ERR_error_string_n(code, buf, sizeof buf);
    ERR_clear_error();
    throw CryptoError(std::string(what) + ": " + buf);
}

struct CtxFree {
    void operator()(EVP_CIPHER_CTX* c) const { EVP_CIPHER_CTX_free(c); }
};

// The caller owns the context returned. Both lengths are checked first because OpenSSL gets bare
// pointers and reads 32 and 16 bytes whatever the views hold.
EVP_CIPHER_CTX* new_context(bool encrypt, std::string_view key, std::string_view iv) {
    if (iv.size() != kBlock) throw IvLengthError(iv.size());
    if (key.size() != kKeySize) throw CryptoError("AES-256 needs a 32-byte key");
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    if (!ctx) throw_openssl("EVP_CIPHER_CTX_new");
    const auto* k = reinterpret_cast<const unsigned char*>(key.data());
    const auto* v = reinterpret_cast<const unsigned char*>(iv.data());
    if (EVP_CipherInit_ex(ctx, EVP_aes_256_cbc(), nullptr, k, v, encrypt ? 1 : 0) != 1) {
        EVP_CIPHER_CTX_free(ctx);
        throw_openssl("EVP_CipherInit_ex");
    }
    // With padding on, decryption would hold back the last block; with it off, each update of
    // whole blocks yields as many bytes as it took.
    EVP_CIPHER_CTX_set_padding(ctx, 0);
    return ctx;
}

// EVP takes int lengths: large buffers go in pieces; the context chains them.
bool update_in_place(EVP_CIPHER_CTX* ctx, char* data, std::size_t size) {
    auto* p = reinterpret_cast<unsigned char*>(data);
    // 1 GiB fits an int and is a multiple of 16, so no block straddles two pieces and output stays
    // level with input.
    constexpr std::size_t kPiece = std::size_t{1} << 30;
    for (std::size_t off = 0; off < size; off += kPiece) {
        int n = static_cast<int>(std::min(kPiece, size - off));
        int out = 0;
        if (EVP_CipherUpdate(ctx, p + off, &out, p + off, n) != 1) return false;
    }
    return true;
}

void cbc_in_place(bool encrypt, std::string_view key, std::string_view iv, char* data, std::size_t size) {
    // new_context checks this too, but only after the block check; here a bad IV is reported ahead
    // of a bad length.
    if (iv.size() != kBlock) throw IvLengthError(iv.size());
    if (size % kBlock != 0) throw BlockLengthError();
    std::unique_ptr<EVP_CIPHER_CTX, CtxFree> ctx(new_context(encrypt, key, iv));
    if (!update_in_place(ctx.get(), data, size)) throw_openssl("EVP_CipherUpdate");
    int tail = 0;
    unsigned char last[kBlock];
    // Whole blocks leave nothing to flush, so last stays unused; the call needs a buffer all the
    // same.
    if (EVP_CipherFinal_ex(ctx.get(), last, &tail) != 1) throw_openssl("EVP_CipherFinal_ex");
}

}  // namespace

CbcChain::CbcChain(std::string_view key, std::string_view iv) : ctx_(new_context(true, key, iv)) {}

CbcChain::~CbcChain() {
    EVP_CIPHER_CTX_free(static_cast<EVP_CIPHER_CTX*>(ctx_));
}

// The context keeps the last ciphertext block, so feeding 32 bytes at once or as two calls of 16
// gives the same result. A bad length throws before the chain is touched and leaves failed() as it
// was.
void CbcChain::encrypt(char* data, std::size_t size) {
    if (size % kBlock != 0) throw BlockLengthError();
    if (!update_in_place(static_cast<EVP_CIPHER_CTX*>(ctx_), data, size)) {
        // Set before the throw, since throw_openssl does not return, and never reset.
        failed_ = true;
        throw_openssl("EVP_CipherUpdate");
    }
}

std::string sha256(std::string_view bytes) {
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    if (EVP_Digest(bytes.data(), bytes.size(), md, &len, EVP_sha256(), nullptr) != 1) throw_openssl("EVP_Digest");
    return std::string(reinterpret_cast<char*>(md), len);
}

namespace {
// Empty until set_random_source fills it. No lock guards it, so it has to be set while no other
// thread calls random_iv.
RandomSource g_random_source;
}  // namespace

void set_random_source(RandomSource source) {
    g_random_source = std::move(source);
}

std::string random_iv() {
    std::string iv(kBlock, '\0');
    if (g_random_source) {
        g_random_source(iv.data(), iv.size());
        return iv;
    }
    // getrandom may deliver fewer bytes than asked or be interrupted by a signal; the loop resumes
    // after what it has.
    std::size_t got = 0;
    while (got < iv.size()) {
        ssize_t n = getrandom(iv.data() + got, iv.size() - got, 0);
        if (n < 0) {
            if (errno == EINTR) continue;
            throw CryptoError(std::string("getrandom: ") + std::strerror(errno));
        }
        got += static_cast<std::size_t>(n);
    }
    return iv;
}

std::string pkcs7_pad(std::string_view bytes) {
    // Ranges from 1 to 16: 5 bytes get 11 bytes of value 11, while 16 bytes or none get a full
    // block, so there is always a last byte to read the length from.
    std::size_t p = kBlock - bytes.size() % kBlock;
    std::string out;
    out.reserve(bytes.size() + p);
    out.append(bytes);
    out.append(p, static_cast<char>(p));
    return out;
}

std::size_t pkcs7_unpadded_length(std::string_view bytes) {
    if (bytes.empty() || bytes.size() % kBlock != 0) throw PaddingError();
    auto p = static_cast<unsigned char>(bytes.back());
    // Also keeps the subtraction below from wrapping, as the input may be only 16 bytes long.
    if (p < 1 || p > kBlock) throw PaddingError();
    for (std::size_t i = bytes.size() - p; i < bytes.size(); ++i)
        if (static_cast<unsigned char>(bytes[i]) != p) throw PaddingError();
    return bytes.size() - p;
}

void aes256_cbc_encrypt_in_place(std::string_view key, std::string_view iv, char* data, std::size_t size) {
    cbc_in_place(true, key, iv, data, size);
}

namespace {

// ORs all bytes together eight at a time, so a high bit anywhere survives to the one test at the
// end, whatever the byte order.
bool has_high_bit(const char* p, std::size_t n) {
    std::uint64_t any = 0;
    std::size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        std::uint64_t w;
        std::memcpy(&w, p + i, 8);
        any |= w;
    }
    for (; i < n; ++i) any |= static_cast<unsigned char>(p[i]);
    return (any & 0x8080808080808080ULL) != 0;
}

// One piece of aes256_cbc_decrypt_to_front: src[0, size) deciphered from `iv` to dst,
// except that the first `aside` bytes of the plaintext go to `side` (they land where the
// piece before still reads). Through a small buffer, since the library refuses
// overlapping input and output.
bool decrypt_piece_to(std::string_view key, std::string_view iv, const char* src, char* dst, std::size_t size,
                      char* side, std::size_t aside) {
    std::unique_ptr<EVP_CIPHER_CTX, CtxFree> ctx(new_context(false, key, iv));
    constexpr std::size_t kChunk = std::size_t{32} << 10;
    alignas(64) unsigned char buf[kChunk];
    bool high = false;
    for (std::size_t at = 0; at < size; at += kChunk) {
        std::size_t n = std::min(kChunk, size - at);
        int out = 0;
        if (EVP_CipherUpdate(ctx.get(), buf, &out, reinterpret_cast<const unsigned char*>(src + at),
                             static_cast<int>(n)) != 1)
            throw_openssl("EVP_CipherUpdate");
        const char* plain = reinterpret_cast<const char*>(buf);
        // Once a high bit is found, later chunks are no longer scanned.
        high = high || has_high_bit(plain, n);
        std::size_t skip = at < aside ? std::min(n, aside - at) : 0;
        if (skip) std::memcpy(side + at, plain, skip);
        // dst trails src, so this overwrites only ciphertext already taken into buf, or, in the
        // first aside bytes, nothing at all.
        std::memcpy(dst + at + skip, plain + skip, n - skip);
    }
    int tail = 0;
    unsigned char last[kBlock];
    if (EVP_CipherFinal_ex(ctx.get(), last, &tail) != 1) throw_openssl("EVP_CipherFinal_ex");
    return !high;
}

}  // namespace

void aes256_cbc_decrypt_to_front(std::string_view key, std::string_view iv, char* data, std::size_t size,
                                 std::size_t shift, bool* ascii) {
    if (iv.size() != kBlock) throw IvLengthError(iv.size());
    if (size % kBlock != 0) throw BlockLengthError();
    if (ascii) *ascii = true;
    if (size == 0) return;
    const char* src = data + shift;
    constexpr std::size_t kSerialBelow = std::size_t{8} << 20;
    unsigned workers = worker_threads(size, kSerialBelow);
    std::size_t piece = size / workers / kBlock * kBlock;
    if (workers == 1 || piece < shift) workers = 1, piece = size;
    // Every IV is taken before anything is overwritten.
    std::vector<std::string> ivs{std::string(iv)};
    for (unsigned w = 1; w < workers; ++w) ivs.emplace_back(src + w * piece - kBlock, kBlock);
    std::vector<std::string> sides(workers, std::string(shift, '\0'));
    std::vector<char> plain_ascii(workers, 1);
    std::vector<std::exception_ptr> errors(workers);
    auto run = [&](std::size_t begin, std::size_t end) {
        std::size_t w = begin / piece;
        try {
            plain_ascii[w] = decrypt_piece_to(key, ivs[w], src + begin, data + begin, end - begin, sides[w].data(),
                                              w == 0 ? 0 : std::min(shift, end - begin));
        } catch (...) {
            errors[w] = std::current_exception();
        }
    };
    run_pieces(workers, piece, size, run);
    for (auto& e : errors)
        if (e) std::rethrow_exception(e);
    for (unsigned w = 1; w < workers; ++w)
        std::memcpy(data + w * piece, sides[w].data(), std::min(shift, size - w * piece));
    if (ascii) *ascii = std::all_of(plain_ascii.begin(), plain_ascii.end(), [](char a) { return a != 0; });
}

void aes256_cbc_decrypt_in_place(std::string_view key, std::string_view iv, char* data, std::size_t size) {
    if (iv.size() != kBlock) throw IvLengthError(iv.size());
    if (size % kBlock != 0) throw BlockLengthError();
    // Each CBC block deciphers from its own ciphertext and the one before it, so pieces can
    // go at once, each starting from the last ciphertext block before it (kept aside, since
    // the piece before is deciphered in place).
    constexpr std::size_t kSerialBelow = std::size_t{8} << 20;
    unsigned workers = worker_threads(size, kSerialBelow);
    std::size_t piece = size / workers / kBlock * kBlock;
    if (workers == 1 || piece == 0) {
        cbc_in_place(false, key, iv, data, size);
        return;
    }
    std::vector<std::string> ivs{std::string(iv)};
    for (unsigned w = 1; w < workers; ++w) ivs.emplace_back(data + w * piece - kBlock, kBlock);
    std::vector<std::exception_ptr> errors(workers);
    run_pieces(workers, piece, size, [&](std::size_t begin, std::size_t end) {
        std::size_t w = begin / piece;
        try {
            cbc_in_place(false, key, ivs[w], data + begin, end - begin);
        } catch (...) {
            errors[w] = std::current_exception();
        }
    });
    for (auto& e : errors)
        if (e) std::rethrow_exception(e);
}

std::string aes256_cbc_encrypt(std::string_view key, std::string_view iv, std::string_view plaintext) {
    std::string out(plaintext);
    aes256_cbc_encrypt_in_place(key, iv, out.data(), out.size());
    return out;
}

std::string aes256_cbc_decrypt(std::string_view key, std::string_view iv, std::string_view ciphertext) {
    std::string out(ciphertext);
    aes256_cbc_decrypt_in_place(key, iv, out.data(), out.size());
    return out;
}

}  // namespace common
