#include "engine/functions.hpp"

#include "common/base64.hpp"
#include "common/crypto.hpp"
#include "common/utf8.hpp"
#include "settings/config.hpp"
#include "toolkit/tk.hpp"

namespace functions {

namespace {

constexpr std::string_view kSeparator = "#!$#";

struct Keys {
    std::string a;  // pairs 1, 3, 5: the inner layer
    std::string b;  // pairs 2, 4, 6: the outer layer
};

// The answers come first, then the ASCII of the Base64 of the joined questions.
std::string group_key(Text q1, Text q2, Text q3, Text p1, Text p2, Text p3) {
    for (Text s : {q1, q2, q3, p1, p2, p3}) common::require_utf8(s);
    std::string questions = q1 + std::string(kSeparator) + q2 + std::string(kSeparator) + q3;
    return common::sha256(p1 + p2 + p3 + common::base64_encode(questions));
}

Keys derive_keys(Text ask1, Text ask2, Text ask3, Text ask4, Text ask5, Text ask6, Text password1, Text password2,
                 Text password3, Text password4, Text password5, Text password6) {
    return {group_key(ask1, ask3, ask5, password1, password3, password5),
            group_key(ask2, ask4, ask6, password2, password4, password6)};
}

std::string encrypt_bytes(std::string_view plaintext, const Keys& keys) {
    std::string iv1 = common::random_iv();
    std::string iv2 = common::random_iv();
    // One buffer for iv2 ‖ iv1 ‖ padded plaintext; both layers run in place.
    std::size_t pad = common::kBlock - plaintext.size() % common::kBlock;
    std::string buffer;
    buffer.reserve(2 * common::kBlock + plaintext.size() + pad);
    buffer.append(iv2).append(iv1).append(plaintext).append(pad, static_cast<char>(pad));
    char* inner = buffer.data() + 2 * common::kBlock;
    common::aes256_cbc_encrypt_in_place(keys.a, iv1, inner, buffer.size() - 2 * common::kBlock);
    common::aes256_cbc_encrypt_in_place(keys.b, iv2, buffer.data() + common::kBlock, buffer.size() - common::kBlock);
    return common::base64_encode(buffer);
}

// The padded plaintext, or nothing after the decryption-failure box.
std::optional<std::string> decrypt_bytes(Text text, const Keys& keys) {
    common::require_utf8(text);
    std::string body = common::base64_decode_bytes(text);
    std::string_view all(body);
    std::string_view iv2 = all.substr(0, std::min(common::kBlock, all.size()));
    if (iv2.size() != common::kBlock) throw common::IvLengthError(iv2.size());
    std::size_t outer = all.size() - common::kBlock;
    if (outer % common::kBlock != 0) throw common::BlockLengthError();
    common::aes256_cbc_decrypt_in_place(keys.b, iv2, body.data() + common::kBlock, outer);
    if (outer == 0) throw common::IvLengthError(0);
    std::string iv1 = body.substr(common::kBlock, common::kBlock);
    char* inner = body.data() + 2 * common::kBlock;
    common::aes256_cbc_decrypt_in_place(keys.a, iv1, inner, outer - common::kBlock);
    std::size_t length;
    try {
        length = common::pkcs7_unpadded_length(std::string_view(inner, outer - common::kBlock));
    } catch (const common::PaddingError&) {
        tk::show_error(config::tr("Error"), config::tr("Decrypted_problem"));
        return std::nullopt;
    }
    body.erase(0, 2 * common::kBlock);
    body.resize(length);
    return body;
}

}  // namespace

std::string encrypt_text(Text text, Text ask1, Text ask2, Text ask3, Text ask4, Text ask5, Text ask6,
                         Text password1, Text password2, Text password3, Text password4, Text password5,
                         Text password6) {
    Keys keys = derive_keys(ask1, ask2, ask3, ask4, ask5, ask6, password1, password2, password3, password4,
                            password5, password6);
    common::require_utf8(text);
    return encrypt_bytes(text, keys);
}

std::string encrypt_filebin(Text text, Text ask1, Text ask2, Text ask3, Text ask4, Text ask5, Text ask6,
                            Text password1, Text password2, Text password3, Text password4, Text password5,
                            Text password6) {
    Keys keys = derive_keys(ask1, ask2, ask3, ask4, ask5, ask6, password1, password2, password3, password4,
                            password5, password6);
    return encrypt_bytes(text, keys);
}

std::string decrypt_text(Text text, Text ask1, Text ask2, Text ask3, Text ask4, Text ask5, Text ask6,
                         Text password1, Text password2, Text password3, Text password4, Text password5,
                         Text password6) {
    Keys keys = derive_keys(ask1, ask2, ask3, ask4, ask5, ask6, password1, password2, password3, password4,
                            password5, password6);
    std::optional<std::string> plaintext = decrypt_bytes(text, keys);
    if (!plaintext) return std::string();
    if (!common::is_utf8(*plaintext)) throw common::Utf8Error("The decrypted data is not valid UTF-8 text.");
    return std::move(*plaintext);
}

std::optional<std::string> decrypt_filebin_checked(Text text, Text ask1, Text ask2, Text ask3, Text ask4, Text ask5,
                                                   Text ask6, Text password1, Text password2, Text password3,
                                                   Text password4, Text password5, Text password6) {
    Keys keys = derive_keys(ask1, ask2, ask3, ask4, ask5, ask6, password1, password2, password3, password4,
                            password5, password6);
    return decrypt_bytes(text, keys);
}

std::string decrypt_filebin(Text text, Text ask1, Text ask2, Text ask3, Text ask4, Text ask5, Text ask6,
                            Text password1, Text password2, Text password3, Text password4, Text password5,
                            Text password6) {
    return decrypt_filebin_checked(text, ask1, ask2, ask3, ask4, ask5, ask6, password1, password2, password3,
                                   password4, password5, password6)
        .value_or(std::string());
}

std::string encryptq(std::string_view quest, Text passwordq) {
    std::string iv = common::random_iv();
    common::require_utf8(passwordq);
    std::string key = common::sha256(passwordq);
    std::size_t pad = common::kBlock - quest.size() % common::kBlock;
    std::string buffer;
    buffer.reserve(common::kBlock + quest.size() + pad);
    buffer.append(iv).append(quest).append(pad, static_cast<char>(pad));
    common::aes256_cbc_encrypt_in_place(key, iv, buffer.data() + common::kBlock, buffer.size() - common::kBlock);
    return std::string(kBlockMagic) + common::base64_encode(buffer);
}

std::string decryptq(Text quest, Text passwordq) {
    try {
        common::require_utf8(quest);
        std::string data = common::base64_decode_text(common::drop_code_points(quest, kBlockMagic.size()));
        std::string_view all(data);
        std::string_view iv = all.substr(0, std::min(common::kBlock, all.size()));
        if (iv.size() != common::kBlock) throw common::IvLengthError(iv.size());
        std::string key = common::sha256(passwordq);
        std::size_t size = all.size() - common::kBlock;
        if (size % common::kBlock != 0) throw common::BlockLengthError();
        common::aes256_cbc_decrypt_in_place(key, iv, data.data() + common::kBlock, size);
        std::size_t length = common::pkcs7_unpadded_length(all.substr(common::kBlock));
        data.erase(0, common::kBlock);
        data.resize(length);
        if (!common::is_utf8(data)) throw common::Utf8Error("The opened data is not valid UTF-8 text.");
        return data;
    } catch (const common::Error& e) {
        throw SealedBlockError(e.what());
    }
}

}  // namespace functions
