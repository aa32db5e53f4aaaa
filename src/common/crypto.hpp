#pragma once
// AES-256-CBC without the library's padding, our own PKCS#7, SHA-256 and IVs.
#include <functional>
#include <string>
#include <string_view>

namespace common {

constexpr std::size_t kBlock = 16;
constexpr std::size_t kKeySize = 32;

// Raw 32-byte SHA-256 digest.
std::string sha256(std::string_view bytes);

// 16 fresh bytes from the operating system's secure random source.
std::string random_iv();

// Tests draw their IVs from a seeded generator instead, so that a case whose outcome
// hangs on the IVs (a wrong key that by chance leaves a valid padding) is repeatable.
// The program never sets it; an empty function brings the secure source back.
using RandomSource = std::function<void(char* out, std::size_t size)>;
void set_random_source(RandomSource source);

// `bytes` with 1 to 16 bytes of PKCS#7 padding appended.
std::string pkcs7_pad(std::string_view bytes);
// Length of `bytes` without its PKCS#7 padding; throws PaddingError when it is not valid.
std::size_t pkcs7_unpadded_length(std::string_view bytes);

// Both take whole blocks only. Decryption throws IvLengthError for an IV that is not
// 16 bytes and BlockLengthError for a ciphertext that is not a whole number of blocks.
std::string aes256_cbc_encrypt(std::string_view key, std::string_view iv, std::string_view plaintext);
std::string aes256_cbc_decrypt(std::string_view key, std::string_view iv, std::string_view ciphertext);

// In-place forms: `data` (whole blocks) is overwritten with its encryption or decryption.
void aes256_cbc_encrypt_in_place(std::string_view key, std::string_view iv, char* data, std::size_t size);
void aes256_cbc_decrypt_in_place(std::string_view key, std::string_view iv, char* data, std::size_t size);
// Deciphers the `size` bytes (whole blocks) at data + shift and writes the plaintext to
// data, so that the IVs in front of a ciphertext make way for its plaintext in the same
// pass. `iv` may lie in the bytes overwritten. When `ascii` is given, it is set to whether
// every plaintext byte is below 0x80.
void aes256_cbc_decrypt_to_front(std::string_view key, std::string_view iv, char* data, std::size_t size,
                                 std::size_t shift, bool* ascii = nullptr);

// One CBC encryption chain fed piece by piece (whole blocks each time), in place.
class CbcChain {
public:
    CbcChain(std::string_view key, std::string_view iv);
    ~CbcChain();
    CbcChain(const CbcChain&) = delete;
    CbcChain& operator=(const CbcChain&) = delete;
    void encrypt(char* data, std::size_t size);  // throws CryptoError
    bool failed() const { return failed_; }

private:
    void* ctx_;
    bool failed_ = false;
};

}  // namespace common
