// Throughput of the engine's operations and of the Base64 codec at 1, 16 and 256 MiB.
#include <benchmark/benchmark.h>

#include <cstring>
#include <random>

#include "common/base64.hpp"
#include "engine/functions.hpp"

namespace {

// The same q and a fill all twelve text slots when a body is encrypted and when it is decrypted,
// so the decryption benchmark opens its body with the texts that sealed it.
const std::string q = "question", a = "answer";

std::string random_bytes(std::size_t n) {
    // The fixed seed gives the same bytes on every run, so timings compare. The loop writes whole
    // 8-byte words; for a length such as 13 the last 5 bytes would stay zero.
    std::string s(n, '\0');
    std::mt19937_64 rng(1);
    for (std::size_t i = 0; i + 8 <= n; i += 8) {
        auto v = rng();
        std::memcpy(&s[i], &v, 8);
    }
    return s;
}

void sizes(benchmark::internal::Benchmark* b) {
    // The shift turns MiB into bytes: 16 << 20 is 16777216. Wall-clock time is the base of the
    // rates, so work done on other threads counts by how long the caller waits.
    for (long mib : {1, 16, 256}) b->Arg(mib << 20);
    b->Unit(benchmark::kMillisecond)->UseRealTime();
}

void BM_encrypt_filebin(benchmark::State& state) {
    std::string data = random_bytes(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(functions::encrypt_filebin(data, q, q, q, q, q, q, a, a, a, a, a, a));
    state.SetBytesProcessed(state.iterations() * state.range(0));
}

void BM_decrypt_filebin(benchmark::State& state) {
    std::string body = functions::encrypt_filebin(random_bytes(static_cast<std::size_t>(state.range(0))), q, q, q, q, q,
                                                  q, a, a, a, a, a, a);
    for (auto _ : state) benchmark::DoNotOptimize(functions::decrypt_filebin(body, q, q, q, q, q, q, a, a, a, a, a, a));
    // The rate counts plaintext bytes, not the length of the body being decrypted.
    state.SetBytesProcessed(state.iterations() * state.range(0));
}

void BM_encryptq(benchmark::State& state) {
    // Three bytes become four characters, so 1 MiB gives 786432 random bytes and a text of exactly
    // 1048576 characters, the size that SetBytesProcessed reports.
    std::string data = common::base64_encode(random_bytes(static_cast<std::size_t>(state.range(0)) / 4 * 3));
    for (auto _ : state) benchmark::DoNotOptimize(functions::encryptq(data, "blocking"));
    state.SetBytesProcessed(state.iterations() * state.range(0));
}

void BM_decryptq(benchmark::State& state) {
    // Sealing happens before the loop and stays out of the measured time.
    std::string sealed = functions::encryptq(
        common::base64_encode(random_bytes(static_cast<std::size_t>(state.range(0)) / 4 * 3)), "blocking");
    for (auto _ : state) benchmark::DoNotOptimize(functions::decryptq(sealed, "blocking"));
    state.SetBytesProcessed(state.iterations() * state.range(0));
}

void BM_base64_encode(benchmark::State& state) {
    std::string data = random_bytes(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(common::base64_encode(data));
    state.SetBytesProcessed(state.iterations() * state.range(0));
}

void BM_base64_decode(benchmark::State& state) {
    std::string text = common::base64_encode(random_bytes(static_cast<std::size_t>(state.range(0)) / 4 * 3));
    for (auto _ : state) benchmark::DoNotOptimize(common::base64_decode_bytes(text));
    // Counts characters read, whereas BM_base64_encode counts raw bytes read.
    state.SetBytesProcessed(state.iterations() * state.range(0));
}

void BM_base64_decode_exact(benchmark::State& state) {
    // The fixed seed makes this the same text as in BM_base64_decode, so the two decoders' rates
    // compare directly.
    std::string text = common::base64_encode(random_bytes(static_cast<std::size_t>(state.range(0)) / 4 * 3));
    for (auto _ : state) benchmark::DoNotOptimize(common::base64_decode_exact(text));
    state.SetBytesProcessed(state.iterations() * state.range(0));
}

}  // namespace

BENCHMARK(BM_encrypt_filebin)->Apply(sizes);
BENCHMARK(BM_decrypt_filebin)->Apply(sizes);
BENCHMARK(BM_encryptq)->Apply(sizes);
BENCHMARK(BM_decryptq)->Apply(sizes);
BENCHMARK(BM_base64_encode)->Apply(sizes);
BENCHMARK(BM_base64_decode)->Apply(sizes);
BENCHMARK(BM_base64_decode_exact)->Apply(sizes);
BENCHMARK_MAIN();
