#include "engine/functions.hpp"

#include <atomic>
#include <cstring>
#include <exception>
#include <memory>
#include <thread>
#include <vector>

#include "common/base64.hpp"
#include "common/crypto.hpp"
#include "common/memory.hpp"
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

// One CBC layer over buffer[from, end) under `key`, starting from `iv`.
struct Layer {
    std::string key;
    std::string iv;
    std::size_t from;
};

// The Base64 of a buffer's last `total` bytes after the CBC `layers`, the innermost
// first, written from byte `at` of the buffer on; the buffer is `at` + the Base64 size
// long. The layers run in place, and the text is written from the front, always behind
// what it reads, since the text grows by a third. Block k of a layer needs only its own
// block k−1 and block k of the layer inside it, so on large inputs every layer and the
// encoding run at once, each on its own thread a stretch behind the one before it.
void layers_to_base64_in(std::string& out, std::size_t at, std::size_t total, const std::vector<Layer>& layers) {
    char* data = out.data() + (out.size() - total);
    auto* bytes = reinterpret_cast<const unsigned char*>(data);
    char* text = out.data() + at;

    constexpr std::size_t kPipelineFrom = std::size_t{1} << 20;
    if (total < kPipelineFrom) {
        for (const Layer& layer : layers)
            common::aes256_cbc_encrypt_in_place(layer.key, layer.iv, data + layer.from, total - layer.from);
        common::base64_encode_into(bytes, total, text);
        return;
    }

    constexpr std::size_t kChunk = std::size_t{64} << 10;  // a multiple of 16 and of 3
    const std::size_t stages = layers.size();
    // done[k]: the bytes before it are final after layer k (no layer writes before its from).
    std::vector<std::atomic<std::size_t>> done(stages);
    for (std::size_t k = 0; k < stages; ++k) done[k].store(layers[k].from);
    auto wait_for = [](std::atomic<std::size_t>& d, std::size_t want) {
        std::size_t seen = d.load(std::memory_order_acquire);
        while (seen < want) {
            d.wait(seen, std::memory_order_acquire);
            seen = d.load(std::memory_order_acquire);
        }
        return seen;
    };
    auto publish = [](std::atomic<std::size_t>& d, std::size_t value) {
        d.store(value, std::memory_order_release);
        d.notify_one();
    };
    std::vector<std::unique_ptr<common::CbcChain>> chains;
    for (const Layer& layer : layers) chains.push_back(std::make_unique<common::CbcChain>(layer.key, layer.iv));
    {
        // A layer whose thread cannot start runs here at once, after the layers before it
        // have started: it waits only for them.
        common::Helpers helpers(stages);
        for (std::size_t k = 0; k < stages; ++k) {
            helpers.run([&, k] {
                try {
                    for (std::size_t at = layers[k].from; at < total;) {
                        std::size_t ready =
                            k == 0 ? std::min(total, at + kChunk) : wait_for(done[k - 1], std::min(total, at + kChunk));
                        chains[k]->encrypt(data + at, ready - at);
                        at = ready;
                        publish(done[k], at);
                    }
                } catch (...) {
                    publish(done[k], total);  // failed() tells the caller
                }
            });
        }
        for (std::size_t at = 0; at < total;) {
            std::size_t ready = wait_for(done[stages - 1], std::min(total, at + kChunk));
            std::size_t n = ready == total ? total - at : (ready - at) / 3 * 3;
            common::base64_encode_into(bytes + at, n, text + at / 3 * 4);
            at += n;
        }
    }
    for (const auto& chain : chains)
        if (chain->failed()) throw common::CryptoError("The cipher library failed.");
}

// `prefix` followed by the Base64 of ivs ‖ padded plaintext after the CBC `layers`. One
// buffer serves it all: the IVs and the padded plaintext sit at its end.
std::string layers_to_base64(std::string_view prefix, std::string_view ivs, std::string_view plaintext,
                             const std::vector<Layer>& layers, std::string* release) {
    const std::size_t pad = common::kBlock - plaintext.size() % common::kBlock;
    const std::size_t total = ivs.size() + plaintext.size() + pad;
    std::string out;
    common::resize_for_overwrite(out, prefix.size() + common::base64_encoded_size(total));
    if (!prefix.empty()) std::memcpy(out.data(), prefix.data(), prefix.size());
    char* data = out.data() + (out.size() - total);
    std::memcpy(data, ivs.data(), ivs.size());
    if (!plaintext.empty()) std::memcpy(data + ivs.size(), plaintext.data(), plaintext.size());
    if (release) *release = std::string();  // the caller's buffer is not needed any more
    std::memset(data + total - pad, static_cast<int>(pad), pad);
    layers_to_base64_in(out, prefix.size(), total, layers);
    return out;
}

std::vector<Layer> body_layers(const Keys& keys, const std::string& iv1, const std::string& iv2) {
    return {{keys.a, iv1, 2 * common::kBlock}, {keys.b, iv2, common::kBlock}};
}

// The cipher body: iv2 ‖ iv1 ‖ padded plaintext, inner layer under keyA from iv1 on, outer
// layer under keyB over iv1 and the inner ciphertext.
std::string encrypt_bytes(std::string_view plaintext, const Keys& keys, std::string* release = nullptr) {
    std::string iv1 = common::random_iv(), iv2 = common::random_iv();
    return layers_to_base64({}, iv2 + iv1, plaintext, body_layers(keys, iv1, iv2), release);
}

// The plaintext, or nothing after the decryption-failure box. `ascii` tells whether
// every byte of it is below 0x80.
std::optional<std::string> decrypt_bytes(std::string_view text, const Keys& keys, bool* ascii = nullptr) {
    std::string body = common::base64_decode_bytes(text, common::Require::utf8);
    std::string_view all(body);
    std::string_view iv2 = all.substr(0, std::min(common::kBlock, all.size()));
    if (iv2.size() != common::kBlock) throw common::IvLengthError(iv2.size());
    std::size_t outer = all.size() - common::kBlock;
    if (outer % common::kBlock != 0) throw common::BlockLengthError();
    common::aes256_cbc_decrypt_in_place(keys.b, iv2, body.data() + common::kBlock, outer);
    if (outer == 0) throw common::IvLengthError(0);
    // The inner layer writes the plaintext over the two IVs: it starts where it belongs.
    std::string iv1 = body.substr(common::kBlock, common::kBlock);
    std::size_t inner = outer - common::kBlock;
    common::aes256_cbc_decrypt_to_front(keys.a, iv1, body.data(), inner, 2 * common::kBlock, ascii);
    std::size_t length;
    try {
        length = common::pkcs7_unpadded_length(std::string_view(body.data(), inner));
    } catch (const common::PaddingError&) {
        tk::show_error(config::tr("Error"), config::tr("Decrypted_problem"));
        return std::nullopt;
    }
    body.resize(length);
    return body;
}

}  // namespace

std::string encrypt_text(Text text, Text ask1, Text ask2, Text ask3, Text ask4, Text ask5, Text ask6, Text password1,
                         Text password2, Text password3, Text password4, Text password5, Text password6) {
    Keys keys = derive_keys(ask1, ask2, ask3, ask4, ask5, ask6, password1, password2, password3, password4, password5,
                            password6);
    common::require_utf8(text);
    return encrypt_bytes(text, keys);
}

std::string encrypt_filebin(Text text, Text ask1, Text ask2, Text ask3, Text ask4, Text ask5, Text ask6, Text password1,
                            Text password2, Text password3, Text password4, Text password5, Text password6) {
    Keys keys = derive_keys(ask1, ask2, ask3, ask4, ask5, ask6, password1, password2, password3, password4, password5,
                            password6);
    return encrypt_bytes(text, keys);
}

std::string encrypt_filebin(std::string&& text, Text ask1, Text ask2, Text ask3, Text ask4, Text ask5, Text ask6,
                            Text password1, Text password2, Text password3, Text password4, Text password5,
                            Text password6) {
    Keys keys = derive_keys(ask1, ask2, ask3, ask4, ask5, ask6, password1, password2, password3, password4, password5,
                            password6);
    std::string plaintext = std::move(text);
    return encrypt_bytes(plaintext, keys, &plaintext);
}

common::Layout plaintext_layout(std::size_t n) {
    const std::size_t pad = common::kBlock - n % common::kBlock;
    const std::size_t total = 2 * common::kBlock + n + pad;
    return {common::base64_encoded_size(total) - total + 2 * common::kBlock, pad};
}

std::string encrypt_filebin(common::Placed&& plaintext, Text ask1, Text ask2, Text ask3, Text ask4, Text ask5,
                            Text ask6, Text password1, Text password2, Text password3, Text password4, Text password5,
                            Text password6) {
    Keys keys = derive_keys(ask1, ask2, ask3, ask4, ask5, ask6, password1, password2, password3, password4, password5,
                            password6);
    common::Placed placed = std::move(plaintext);
    const std::size_t n = placed.size;
    common::Layout room = plaintext_layout(n);
    if (placed.offset != room.before || placed.buffer.size() != room.before + n + room.after)
        return encrypt_bytes(placed.view(), keys, &placed.buffer);  // not laid out for us
    std::string iv1 = common::random_iv(), iv2 = common::random_iv();
    char* data = placed.buffer.data() + room.before - 2 * common::kBlock;
    std::memcpy(data, iv2.data(), common::kBlock);
    std::memcpy(data + common::kBlock, iv1.data(), common::kBlock);
    std::memset(data + 2 * common::kBlock + n, static_cast<int>(room.after), room.after);
    layers_to_base64_in(placed.buffer, 0, 2 * common::kBlock + n + room.after, body_layers(keys, iv1, iv2));
    return std::move(placed.buffer);
}

std::string decrypt_text(std::string_view text, Text ask1, Text ask2, Text ask3, Text ask4, Text ask5, Text ask6,
                         Text password1, Text password2, Text password3, Text password4, Text password5,
                         Text password6) {
    Keys keys = derive_keys(ask1, ask2, ask3, ask4, ask5, ask6, password1, password2, password3, password4, password5,
                            password6);
    bool ascii = false;
    std::optional<std::string> plaintext = decrypt_bytes(text, keys, &ascii);
    if (!plaintext) return std::string();
    if (!ascii && !common::is_utf8(*plaintext)) throw common::Utf8Error("The decrypted data is not valid UTF-8 text.");
    return std::move(*plaintext);
}

std::optional<std::string> decrypt_filebin_checked(std::string_view text, Text ask1, Text ask2, Text ask3, Text ask4,
                                                   Text ask5, Text ask6, Text password1, Text password2, Text password3,
                                                   Text password4, Text password5, Text password6) {
    Keys keys = derive_keys(ask1, ask2, ask3, ask4, ask5, ask6, password1, password2, password3, password4, password5,
                            password6);
    return decrypt_bytes(text, keys);
}

std::string decrypt_filebin(std::string_view text, Text ask1, Text ask2, Text ask3, Text ask4, Text ask5, Text ask6,
                            Text password1, Text password2, Text password3, Text password4, Text password5,
                            Text password6) {
    return decrypt_filebin_checked(text, ask1, ask2, ask3, ask4, ask5, ask6, password1, password2, password3, password4,
                                   password5, password6)
        .value_or(std::string());
}

std::string encryptq(std::string_view quest, Text passwordq) {
    std::string iv = common::random_iv();
    common::require_utf8(passwordq);
    return layers_to_base64(kBlockMagic, iv, quest, {{common::sha256(passwordq), iv, common::kBlock}}, nullptr);
}

bool begins_with_block_magic(std::string_view part) {
    std::size_t matched = 0;
    for (char c : part) {
        if (common::is_ascii_white_space(c)) continue;
        if (c != kBlockMagic[matched]) return false;
        if (++matched == kBlockMagic.size()) return true;
    }
    return false;
}

std::string decryptq(std::string_view quest, Text passwordq) {
    try {
        // The whole block must be UTF-8: the dropped characters are checked here, the rest
        // by the decoder.
        std::string_view rest = common::drop_code_points_past_white_space(quest, kBlockMagic.size());
        common::require_utf8(quest.substr(0, quest.size() - rest.size()));
        std::string data = common::base64_decode_bytes(rest, common::Require::utf8_then_ascii);
        std::string_view all(data);
        std::string iv(all.substr(0, std::min(common::kBlock, all.size())));
        if (iv.size() != common::kBlock) throw common::IvLengthError(iv.size());
        std::string key = common::sha256(passwordq);
        std::size_t size = all.size() - common::kBlock;
        if (size % common::kBlock != 0) throw common::BlockLengthError();
        bool ascii = false;
        common::aes256_cbc_decrypt_to_front(key, iv, data.data(), size, common::kBlock, &ascii);
        std::size_t length = common::pkcs7_unpadded_length(std::string_view(data.data(), size));
        data.resize(length);
        if (!ascii && !common::is_utf8(data)) throw common::Utf8Error("The opened data is not valid UTF-8 text.");
        return data;
    } catch (const common::Error& e) {
        throw SealedBlockError(e.what());
    }
}

}  // namespace functions
