#include "common/crypto.hpp"

#include <gtest/gtest.h>

#include "common/errors.hpp"
#include "support/support.hpp"

using namespace common;
using testing_support::unhex;

// NIST SP 800-38A, F.2.5 and F.2.6: CBC-AES256.
TEST(Aes, NistCbcAes256Vectors) {
    std::string key = unhex("603deb1015ca71be2b73aef0857d77811f352c073b6108d72d9810a30914dff4");
    std::string iv = unhex("000102030405060708090a0b0c0d0e0f");
    std::string plain = unhex(
        "6bc1bee22e409f96e93d7e117393172aae2d8a571e03ac9c9eb76fac45af8e51"
        "30c81c46a35ce411e5fbc1191a0a52eff69f2445df4f9b17ad2b417be66c3710");
    std::string cipher = unhex(
        "f58c4c04d6e5f1ba779eabfb5f7bfbd69cfc4e967edb808d679f777bc6702c7d"
        "39f23369a9d9bacfa530e26304231461b2eb05e2c39be9fcda6c19078c6a9d1b");
    EXPECT_EQ(aes256_cbc_encrypt(key, iv, plain), cipher);
    EXPECT_EQ(aes256_cbc_decrypt(key, iv, cipher), plain);
    // Block by block the chain is the same: the first block alone gives the first block.
    EXPECT_EQ(aes256_cbc_encrypt(key, iv, plain.substr(0, 16)), cipher.substr(0, 16));
}

TEST(Aes, RejectsShortIvsAndPartialBlocks) {
    std::string key(32, 'k');
    try {
        aes256_cbc_decrypt(key, std::string(5, 'i'), std::string(16, 'c'));
        FAIL();
    } catch (const IvLengthError& e) {
        EXPECT_STREQ(e.what(), "Invalid IV size (5) for CBC.");
    }
    try {
        aes256_cbc_decrypt(key, std::string(16, 'i'), std::string(17, 'c'));
        FAIL();
    } catch (const BlockLengthError& e) {
        EXPECT_STREQ(e.what(), "The length of the provided data is not a multiple of the block length.");
    }
    EXPECT_EQ(aes256_cbc_decrypt(key, std::string(16, 'i'), ""), "");
}

TEST(Sha256, KnownDigests) {
    EXPECT_EQ(sha256("abc"), unhex("ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"));
    EXPECT_EQ(sha256(""), unhex("e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"));
}

TEST(Pkcs7, PadsOneToSixteenBytes) {
    for (std::size_t n : {0, 1, 15, 16, 17, 31, 32}) {
        std::string padded = pkcs7_pad(std::string(n, 'x'));
        std::size_t p = 16 - n % 16;
        ASSERT_EQ(padded.size(), n + p);
        EXPECT_EQ(padded.substr(n), std::string(p, static_cast<char>(p)));
        EXPECT_EQ(pkcs7_unpadded_length(padded), n);
    }
}

TEST(Pkcs7, RejectsBadPadding) {
    const std::string bad[] = {
        "",                                     // no block at all
        std::string(15, 'x') + '\x00',          // zero is no padding length
        std::string(15, 'x') + '\x11',          // more than a block
        std::string(14, 'x') + "\x01\x02",      // the last bytes disagree
        std::string(16, '\x10').substr(0, 15),  // not whole blocks
    };
    for (const std::string& b : bad) EXPECT_THROW(pkcs7_unpadded_length(b), PaddingError);
}

TEST(RandomIv, SixteenFreshBytes) {
    std::string a = random_iv(), b = random_iv();
    EXPECT_EQ(a.size(), 16u);
    EXPECT_NE(a, b);
}

// Deciphering to the front of the buffer, through the threaded path (over 8 MiB), against
// a ciphertext made by the openssl command line.
TEST(Aes, DecryptsToTheFrontOfItsBuffer) {
    testing_support::TempDir dir;
    const std::string key_hex = "603deb1015ca71be2b73aef0857d77811f352c073b6108d72d9810a30914dff4",
                      iv_hex = "000102030405060708090a0b0c0d0e0f";
    std::string plain((std::size_t{9} << 20) + 48, '\0');
    for (std::size_t i = 0; i < plain.size(); ++i) plain[i] = static_cast<char>('A' + i % 26);
    for (bool high : {false, true}) {
        if (high) plain[plain.size() / 2 + 3] = '\xE9';  // in a middle piece
        testing_support::write("plain.bin", plain);
        ASSERT_EQ(std::system(("openssl enc -aes-256-cbc -nopad -K " + key_hex + " -iv " + iv_hex +
                               " -in plain.bin -out cipher.bin")
                                  .c_str()),
                  0);
        std::string cipher = testing_support::read("cipher.bin");
        for (std::size_t shift : {0, 16, 32}) {
            std::string buffer = std::string(shift, '\x55') + cipher;
            bool ascii = high;  // the opposite of the answer, so that a call that never sets it fails
            aes256_cbc_decrypt_to_front(unhex(key_hex), unhex(iv_hex), buffer.data(), cipher.size(), shift, &ascii);
            EXPECT_TRUE(buffer.substr(0, plain.size()) == plain) << shift;
            EXPECT_EQ(ascii, !high) << shift;
        }
    }
    // The IV may lie in the bytes the plaintext overwrites.
    std::string small = unhex(iv_hex) + aes256_cbc_encrypt(unhex(key_hex), unhex(iv_hex), std::string(32, 'z'));
    aes256_cbc_decrypt_to_front(unhex(key_hex), std::string_view(small).substr(0, 16), small.data(), 32, 16);
    EXPECT_EQ(small.substr(0, 32), std::string(32, 'z'));
}
