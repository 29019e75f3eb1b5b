// The random numbers of the bench's data generators (gen.cpp, newsgen.cpp):
// splitmix64, so that the same seed gives the same data on every machine.
// Each generator mixes its own constant into the seed, so that the two do
// not draw the same sequences.
#pragma once
#include <cmath>
#include <cstddef>
#include <cstdint>

struct Rng {
    std::uint64_t s;
    Rng(std::uint64_t seed, std::uint64_t salt) : s(seed * 0x9E3779B97F4A7C15ull + salt) {}
    std::uint64_t next() {
        std::uint64_t z = (s += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    std::size_t below(std::size_t n) { return static_cast<std::size_t>(next() % n); }
    double unit() { return static_cast<double>(next() >> 11) * (1.0 / 9007199254740992.0); }
    bool chance(double p) { return unit() < p; }
    // An index below n, small ones far more often (about Zipf's law).
    std::size_t zipf(std::size_t n) {
        const double x = std::exp(unit() * std::log(static_cast<double>(n) + 1.0)) - 1.0;
        const auto k = static_cast<std::size_t>(x);
        return k < n ? k : n - 1;
    }
};
