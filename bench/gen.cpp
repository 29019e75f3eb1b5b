// Deterministic test data for bench/run: kill lists, a line file and a
// message file whose lines now and then carry one of a few "planted" kill
// texts, so that the filter has real hits to count and lines to drop.
//
//   gen kills N SEED             N kill texts of 6 to 20 characters, CR LF
//                                lines; ten planted texts (from SEED) spread
//                                evenly over the list
//   gen udr BYTES RATE SEED...   a line file of about BYTES bytes; a line
//                                carries a planted text of one of the SEEDs'
//                                lists with probability RATE (0..1)
//   gen msg BYTES RATE SEED...   the same as messages of about 30 lines, each
//                                ended by a "." line
//   gen long LINES               one message of LINES short lines, no end line
//   gen oneline BYTES            one line of BYTES letters and blanks
//   gen small N                  N messages of 2 to 6 short lines, each ended
//                                by a "." line (for lwsplit)
//   gen real N SEED              N kill texts as users write them: words and
//                                phrases of the text's own vocabulary, many
//                                behind a shared opening ("Re: ", "Buy ",
//                                "$$$ ", ...), one in fifty of two or three
//                                characters; the first ten are the planted
//                                ones, so every longer list holds the shorter
//   gen prefixed N SEED          N kill texts sharing one 24-byte opening
//   gen news BYTES RATE SEED KIND
//                                lines of 20 to 200 bytes of mixed-case words;
//                                a line carries one of the first ten texts of
//                                "gen KIND 10 SEED" (KIND real or prefixed)
//                                with probability RATE, and for prefixed one
//                                line in twenty carries the shared opening
//                                with another ending (a near miss)
//
// Everything is written to standard output. The same arguments give the same
// bytes on every machine.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "rng.h"

namespace {

// This generator's draws.
struct GenRng : Rng {
    explicit GenRng(std::uint64_t seed) : Rng(seed, 0x1234567ull) {}
};

class Out {
public:
    ~Out() { flush(); }
    void put(std::string_view s) {
        if (buf_.size() + s.size() > (1u << 20)) flush();
        buf_.append(s);
        bytes_ += s.size();
    }
    void line(std::string_view s) {
        put(s);
        put("\r\n");
    }
    std::uint64_t bytes() const { return bytes_; }
    void flush() {
        if (!buf_.empty()) std::fwrite(buf_.data(), 1, buf_.size(), stdout);
        buf_.clear();
    }

private:
    std::string buf_;
    std::uint64_t bytes_ = 0;
};

// Words of 1 to 11 letters, now and then capitalised or holding a code page
// 437 letter; picked with a skewed distribution so that some are common.
class Vocabulary {
public:
    Vocabulary() {
        GenRng r(7);
        static const char letters[] = "etaoinshrdlcumwfgypbvkjxqz";
        for (int i = 0; i < 20000; ++i) {
            std::string w;
            const std::size_t n = 1 + r.below(4) + r.below(4) + r.below(4);
            for (std::size_t k = 0; k < n; ++k) w.push_back(letters[r.below(1 + r.below(26))]);
            if (r.below(8) == 0) w[0] = static_cast<char>(w[0] - 32);
            if (r.below(200) == 0) w.push_back(static_cast<char>(0x82 + r.below(20)));  // é, â, ä, ...
            words_.push_back(std::move(w));
        }
    }
    const std::string& any(GenRng& r) const { return words_[r.below(words_.size())]; }
    const std::string& pick(GenRng& r) const {
        // Square of a uniform number: the first words are picked far more often.
        const double u = r.unit();
        return words_[static_cast<std::size_t>(u * u * static_cast<double>(words_.size()))];
    }

private:
    std::vector<std::string> words_;
};

std::string random_kill_text(GenRng& r) {
    static const char chars[] =
        "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789      .-_@!'\"";
    const std::size_t n = 6 + r.below(15);
    std::string t;
    for (std::size_t k = 0; k < n; ++k) t.push_back(chars[r.below(sizeof chars - 1)]);
    while (t.back() == ' ') t.back() = 'x';  // kill texts never end in a blank
    return t;
}

// The ten planted texts of a seed: words that do not occur in the generated
// text by themselves ("zq" does not come out of the vocabulary).
std::vector<std::string> planted_texts(std::uint64_t seed) {
    GenRng r(seed * 1000 + 17);
    std::vector<std::string> out;
    for (int i = 0; i < 10; ++i) {
        std::string t = "Zq";
        const std::size_t n = 4 + r.below(12);
        for (std::size_t k = 0; k < n; ++k) t.push_back(static_cast<char>('a' + r.below(26)));
        if (i % 3 == 1) t.insert(2, " ");
        out.push_back(t);
    }
    return out;
}

void kills(std::size_t n, std::uint64_t seed) {
    // Seeds 2^32 apart: the generator's sequences of two nearby seeds are
    // the same numbers shifted by a few, and would give two lists that
    // soon hold the same texts.
    GenRng r(seed << 32);
    const auto planted = planted_texts(seed);
    const std::size_t every = n >= 10 ? n / 10 : 1;
    Out out;
    std::size_t next_planted = 0;
    for (std::size_t i = 0; i < n; ++i) {
        if (i % every == every / 2 && next_planted < planted.size())
            out.line(planted[next_planted++]);
        else
            out.line(random_kill_text(r));
    }
}

// A planted text with the case of its letters mixed at random.
std::string mixed_case(std::string t, GenRng& r) {
    for (char& c : t)
        if (c >= 'a' && c <= 'z' && r.below(4) == 0) c = static_cast<char>(c - 32);
    return t;
}

class TextLines {
public:
    TextLines(double rate, const std::vector<std::uint64_t>& seeds) : rate_(rate), r_(99) {
        for (auto s : seeds)
            for (auto& t : planted_texts(s)) planted_.push_back(t);
    }
    // One line of about 10 to 110 characters.
    std::string line() {
        std::string s;
        const std::size_t target = 10 + r_.below(50) + r_.below(51);
        while (s.size() < target) {
            if (!s.empty()) s.push_back(r_.below(12) == 0 ? ',' : ' ');
            s += vocab_.pick(r_);
        }
        if (!planted_.empty() && r_.unit() < rate_) {
            const std::size_t at = r_.below(s.size() + 1);
            s.insert(at, " " + mixed_case(planted_[r_.below(planted_.size())], r_) + " ");
        }
        return s;
    }
    GenRng& rng() { return r_; }
    const Vocabulary& vocabulary() const { return vocab_; }

private:
    double rate_;
    GenRng r_;
    Vocabulary vocab_;
    std::vector<std::string> planted_;
};

void udr(std::uint64_t bytes, double rate, const std::vector<std::uint64_t>& seeds) {
    TextLines text(rate, seeds);
    Out out;
    while (out.bytes() < bytes) out.line(text.line());
}

void msg(std::uint64_t bytes, double rate, const std::vector<std::uint64_t>& seeds) {
    TextLines text(rate, seeds);
    GenRng& r = text.rng();
    Out out;
    std::uint64_t number = 0;
    while (out.bytes() < bytes) {
        ++number;
        out.line("From: " + text.vocabulary().pick(r) + "@" + text.vocabulary().pick(r) + ".example");
        out.line("Subject: " + text.line());
        out.line("Message-ID: <" + std::to_string(number) + "@bench>");
        out.line("");
        const std::size_t body = 15 + r.below(24);
        for (std::size_t i = 0; i < body; ++i) out.line(r.below(10) == 0 ? std::string() : text.line());
        out.line(".");
    }
}

void long_message(std::uint64_t lines) {
    GenRng r(5);
    Out out;
    std::string s;
    for (std::uint64_t i = 0; i < lines; ++i) {
        s = "line " + std::to_string(i) + " ";
        const std::size_t n = r.below(40);
        for (std::size_t k = 0; k < n; ++k) s.push_back(static_cast<char>('a' + r.below(26)));
        out.line(s);
    }
}

// Texts the way a user collects them: the first ten (planted) are phrases
// that the vocabulary does not make by itself; the rest are words and
// phrases of the vocabulary (plain ASCII), a third of them behind one of a few shared
// openings, and a few of two or three characters that are rare in text.
std::string real_kill_text(GenRng& r, const Vocabulary& v, std::size_t i, std::uint64_t seed) {
    static const char* const openings[] = {"Re: ", "Buy ", "$$$ ", "FREE ", "Make money ", "Fwd: ", "[ADV] "};
    static const char* const shorts[] = {"zq", "qx", "xjq", "$$", "!!!", "#%", "Zx", "qj", "@@", "~~~"};
    if (i < 10) {
        GenRng p(seed * 1000 + 31 + i);
        std::string t = openings[i % 7];
        t += "Zq";
        const std::size_t n = 3 + p.below(8);
        for (std::size_t k = 0; k < n; ++k) t.push_back(static_cast<char>('a' + p.below(26)));
        return t;
    }
    if (r.below(50) == 0) return shorts[r.below(10)];
    std::string t;
    if (r.below(3) == 0) t = openings[r.below(7)];
    // Two or three words of four letters or more in a row: a phrase that
    // the text makes now and then, not at every line.
    const std::size_t words = 2 + r.below(2);
    for (std::size_t k = 0; k < words; ++k) {
        if (k > 0) t.push_back(' ');
        std::string w;
        do w = v.any(r);
        while (w.size() < 4 || static_cast<unsigned char>(w.back()) > 127);
        t += w;
    }
    return t;
}

constexpr std::string_view shared_opening = "news.example.org/system/";  // 24 bytes

std::string prefixed_kill_text(GenRng& r) {
    std::string t(shared_opening);
    const std::size_t n = 4 + r.below(9);
    for (std::size_t k = 0; k < n; ++k) t.push_back(static_cast<char>('a' + r.below(26)));
    return t;
}

std::vector<std::string> kill_texts(const std::string& kind, std::size_t n, std::uint64_t seed) {
    static const Vocabulary vocabulary;
    GenRng r(seed);
    std::vector<std::string> out;
    for (std::size_t i = 0; i < n; ++i)
        out.push_back(kind == "real" ? real_kill_text(r, vocabulary, i, seed) : prefixed_kill_text(r));
    return out;
}

void print_kill_texts(const std::string& kind, std::size_t n, std::uint64_t seed) {
    Out out;
    for (const auto& t : kill_texts(kind, n, seed)) out.line(t);
}

void news(std::uint64_t bytes, double rate, std::uint64_t seed, const std::string& kind) {
    const auto planted = kill_texts(kind, 10, seed);
    Vocabulary vocab;
    GenRng r(123);
    Out out;
    std::string s;
    while (out.bytes() < bytes) {
        s.clear();
        const std::size_t target = 20 + r.below(91) + r.below(91);
        while (s.size() < target) {
            if (!s.empty()) s.push_back(r.below(12) == 0 ? ',' : ' ');
            std::string w = vocab.pick(r);
            if (r.below(5) == 0) w[0] = static_cast<char>(w[0] & ~0x20);
            s += w;
        }
        if (kind == "prefixed" && r.below(20) == 0) s += " " + prefixed_kill_text(r);
        if (r.unit() < rate) {
            const std::size_t at = r.below(s.size() + 1);
            s.insert(at, " " + mixed_case(planted[r.below(planted.size())], r) + " ");
        }
        out.line(s.substr(0, 200));
    }
}

void one_line(std::uint64_t bytes) {
    GenRng r(3);
    Out out;
    std::string chunk;
    for (std::uint64_t i = 0; i < bytes; i += chunk.size()) {
        chunk.clear();
        for (int k = 0; k < 4096; ++k) chunk.push_back(r.below(6) == 0 ? ' ' : static_cast<char>('a' + r.below(26)));
        if (chunk.size() > bytes - i) chunk.resize(bytes - i);
        out.put(chunk);
    }
    out.put("\r\n");
}

void small_messages(std::uint64_t n) {
    GenRng r(11);
    Out out;
    for (std::uint64_t m = 0; m < n; ++m) {
        out.line("Subject: message " + std::to_string(m));
        const std::size_t lines = 1 + r.below(5);
        for (std::size_t i = 0; i < lines; ++i) out.line("some text of message " + std::to_string(m));
        out.line(".");
    }
}

[[noreturn]] void usage() {
    std::fputs("usage: gen kills N SEED | gen udr|msg BYTES RATE SEED... | gen long LINES | gen oneline BYTES\n"
               "       gen small N | gen real|prefixed N SEED | gen news BYTES RATE SEED real|prefixed\n", stderr);
    std::exit(2);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) usage();
    const std::string what = argv[1];
    auto number = [&](int i) { return std::strtoull(argv[i], nullptr, 10); };
    if (what == "kills" && argc == 4) {
        kills(number(2), number(3));
    } else if ((what == "udr" || what == "msg") && argc >= 5) {
        std::vector<std::uint64_t> seeds;
        for (int i = 4; i < argc; ++i) seeds.push_back(number(i));
        const double rate = std::strtod(argv[3], nullptr);
        (what == "udr" ? udr : msg)(number(2), rate, seeds);
    } else if (what == "long" && argc == 3) {
        long_message(number(2));
    } else if (what == "oneline" && argc == 3) {
        one_line(number(2));
    } else if (what == "small" && argc == 3) {
        small_messages(number(2));
    } else if ((what == "real" || what == "prefixed") && argc == 4) {
        print_kill_texts(what, number(2), number(3));
    } else if (what == "news" && argc == 6 && (std::string(argv[5]) == "real" || std::string(argv[5]) == "prefixed")) {
        news(number(2), std::strtod(argv[3], nullptr), number(4), argv[5]);
    } else {
        usage();
    }
    return 0;
}
