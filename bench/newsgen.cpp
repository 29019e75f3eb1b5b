// Deterministic news as readers get it, and kill lists as they write them,
// for the benchmark rows of real lists (bench/run).
//
//   newsgen news BYTES SEED       messages of about BYTES bytes in all: From,
//                                 Newsgroups, Subject, Date, Message-ID,
//                                 References (replies) and Organization
//                                 headers, a blank line, a body of the
//                                 poster's own lines, attribution and quoted
//                                 lines, a signature in 30 % of them, then a
//                                 "." line; lines of 0 to 1000 bytes, about
//                                 21 600 to the megabyte
//   newsgen kills N SEED          N kill texts (CR LF lines) whose first forty
//                                 occur in the news of the same SEED: planted
//                                 phrases, short subject words ("$$$", "WTB",
//                                 "FS:", "[OT]", ...), posters' addresses and
//                                 thread Message-IDs; the rest are texts of
//                                 the same kinds that do not occur, one in
//                                 sixty of 3 to 5 bytes
//   newsgen oneline BYTES SEED    the news of SEED as one line of BYTES bytes
//                                 (line ends taken out), no line end
//
// Everything is written to standard output. The same arguments give the same
// bytes on every machine.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "rng.h"

namespace {

// This generator's draws.
struct NewsRng : Rng {
    explicit NewsRng(std::uint64_t seed) : Rng(seed, 0x51ED27ull) {}
};

class Out {
public:
    explicit Out(bool line_ends = true) : line_ends_(line_ends) {}
    ~Out() { flush(); }
    void line(std::string_view s) {
        buf_ += s;
        if (line_ends_) buf_ += "\r\n";
        bytes_ += s.size() + (line_ends_ ? 2 : 0);
        if (buf_.size() > (1u << 20)) flush();
    }
    std::uint64_t bytes() const { return bytes_; }
    void flush() {
        std::fwrite(buf_.data(), 1, buf_.size(), stdout);
        buf_.clear();
    }

private:
    bool line_ends_;
    std::string buf_;
    std::uint64_t bytes_ = 0;
};

const char* const common_words[] = {
    "the", "of", "and", "to", "a", "in", "is", "that", "it", "for", "you", "was", "with", "on", "as", "have",
    "be", "at", "not", "this", "but", "by", "from", "they", "or", "an", "which", "one", "all", "would", "there",
    "what", "if", "can", "so", "about", "has", "do", "my", "any", "no", "will", "just", "like", "think", "know",
    "I", "I'm", "don't", "it's", "people", "time", "really", "some", "more", "only", "also", "than", "then",
};

// The words of the text: the common ones, then made-up ones of two to four
// syllables, a few capitalised.
std::vector<std::string> vocabulary() {
    static const char* const onsets[] = {"b", "c", "d", "f", "g", "h", "l", "m", "n", "p", "r", "s", "t", "v",
                                         "w", "st", "tr", "pl", "ch", "sh", "gr", "br", "k", "j"};
    static const char* const vowels[] = {"a", "e", "i", "o", "u", "ea", "ou", "io", "ai", "y"};
    static const char* const codas[] = {"", "", "", "n", "r", "s", "t", "l", "nd", "ng", "ck", "st", "m"};
    NewsRng r(7);
    std::vector<std::string> words(std::begin(common_words), std::end(common_words));
    while (words.size() < 8000) {
        std::string w;
        const std::size_t syllables = 1 + r.below(3) + r.below(2);
        for (std::size_t k = 0; k < syllables; ++k)
            w += std::string(onsets[r.below(24)]) + vowels[r.below(10)] + codas[r.below(13)];
        if (r.below(12) == 0) w[0] = static_cast<char>(w[0] - 32);
        words.push_back(w);
    }
    return words;
}

struct Poster {
    std::string name;
    std::string address;
    std::string organization;
};

const char* const tlds[] = {"com", "net", "org", "edu", "de", "uk", "nl", "se", "fi", "au"};
const char* const short_words[] = {"$$$", "WTB", "FS:", "[OT]", "WTS", "FA:", "!!!", "OT:", "MLM", "A+++"};

class News {
public:
    explicit News(std::uint64_t seed) : r_(seed * 7919 + 3), words_(vocabulary()) {
        NewsRng p(seed * 31 + 1);
        for (int i = 0; i < 3000; ++i) posters_.push_back(poster(p, i));
        for (int i = 0; i < 400; ++i) groups_.push_back(group(p));
        threads_.resize(6000);
        for (std::size_t i = 0; i < threads_.size(); ++i) {
            threads_[i].id = message_id(p, i, posters_[p.zipf(posters_.size())]);
            threads_[i].subject = phrase(p, 2 + p.below(5));
        }
    }

    const std::vector<std::string>& words() const { return words_; }

    // A made-up person; `i` keeps the addresses apart.
    static Poster poster(NewsRng& r, std::size_t i) {
        static const char* const first[] = {"John", "Mary", "Peter", "Anna", "Jan", "Erik", "Linda", "Mike",
                                            "Susan", "Tom", "Karen", "Bob", "Ulla", "Pekka", "Dave", "Ruth"};
        static const char* const last[] = {"Smith", "Jones", "de Vries", "Nielsen", "Brown", "Miller", "Virtanen",
                                           "Taylor", "Wilson", "Jansen", "Schmidt", "Clark", "Lewis", "Walker"};
        Poster p;
        p.name = std::string(first[r.below(16)]) + " " + last[r.below(14)];
        std::string user = p.name.substr(0, p.name.find(' '));
        for (char& c : user) c = static_cast<char>(c | 0x20);
        user += std::to_string(i % 97) + (r.below(2) ? "x" : "");
        p.address = user + "@" + host(r, i);
        static const char* const orgs[] = {"University of", "Institute of", "Free Net of", "Users' Group of"};
        p.organization = std::string(orgs[r.below(4)]) + " " + last[r.below(14)] + "town";
        return p;
    }
    static std::string host(NewsRng& r, std::size_t i) {
        static const char* const parts[] = {"mail", "news", "cs", "math", "dialup", "pop", "shell", "ix"};
        return std::string(parts[r.below(8)]) + std::to_string(i % 13) + "." +
               std::string(parts[r.below(8)]) + "site" + std::to_string(i / 13) + "." + tlds[r.below(10)];
    }
    static std::string message_id(NewsRng& r, std::size_t i, const Poster& by) {
        static const char hex[] = "0123456789abcdef";
        std::string id = "<";
        for (int k = 0; k < 8; ++k) id.push_back(hex[r.below(16)]);
        id += "." + std::to_string(i) + "@" + by.address.substr(by.address.find('@') + 1) + ">";
        return id;
    }
    std::string group(NewsRng& r) const {
        static const char* const tops[] = {"comp", "rec", "alt", "sci", "soc", "misc", "news", "talk"};
        return std::string(tops[r.below(8)]) + "." + words_[60 + r.below(500)] + "." + words_[60 + r.below(2000)];
    }
    std::string word(NewsRng& r) const { return words_[r.zipf(words_.size())]; }
    std::string phrase(NewsRng& r, std::size_t n) const {
        std::string s;
        for (std::size_t k = 0; k < n; ++k) s += (k ? " " : "") + word(r);
        return s;
    }

    // The texts of a kill list of this news that occur in it, in list order.
    std::vector<std::string> occurring() const {
        std::vector<std::string> out;
        for (std::size_t k = 0; k < 40; ++k) {
            switch (k % 4) {
                case 0: out.push_back(short_words[k / 4]); break;
                case 1: out.push_back(posters_[k * 7 % 50].address); break;
                case 2: out.push_back(threads_[k * 3 % 40].id); break;
                default: out.push_back(planted_[k / 4]); break;
            }
        }
        return out;
    }

    // One message, its lines handed to `out`.
    void message(Out& out) {
        const Poster& by = posters_[r_.zipf(posters_.size())];
        const std::size_t t = r_.zipf(threads_.size());
        Thread& thread = threads_[t];
        const bool reply = thread.posts > 0;
        out.line("From: " + by.name + " <" + by.address + ">");
        std::string groups = groups_[r_.zipf(groups_.size())];
        if (r_.below(5) == 0) groups += "," + groups_[r_.zipf(groups_.size())];
        out.line("Newsgroups: " + groups);
        std::string subject = thread.subject;
        if (r_.below(40) == 0) subject = std::string(short_words[r_.below(10)]) + " " + subject;
        out.line("Subject: " + std::string(reply ? "Re: " : "") + subject);
        static const char* const days[] = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
        static const char* const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                             "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
        char date[64];
        std::snprintf(date, sizeof date, "Date: %s, %02d %s 199%d %02d:%02d:%02d GMT", days[r_.below(7)],
                      1 + static_cast<int>(r_.below(28)), months[r_.below(12)], static_cast<int>(r_.below(10)),
                      static_cast<int>(r_.below(24)), static_cast<int>(r_.below(60)), static_cast<int>(r_.below(60)));
        out.line(date);
        const std::string id = message_id(r_, serial_++, by);
        out.line("Message-ID: " + (thread.posts == 0 ? thread.id : id));
        if (reply) out.line("References: " + thread.id + (thread.last.empty() ? "" : " " + thread.last));
        if (r_.below(3) != 0) out.line("Organization: " + by.organization);
        out.line("");
        if (reply) {
            const Poster& quoted = posters_[r_.zipf(posters_.size())];
            out.line(r_.below(2) ? "In article " + thread.id + ", " + quoted.address + " wrote:"
                                 : quoted.name + " <" + quoted.address + "> wrote:");
            const std::size_t quotes = 1 + r_.below(8);
            for (std::size_t k = 0; k < quotes; ++k) out.line((r_.below(4) == 0 ? "> > " : "> ") + text_line());
            out.line("");
        }
        const std::size_t paragraphs = 1 + r_.below(3);
        for (std::size_t p = 0; p < paragraphs; ++p) {
            if (r_.below(25) == 0) {
                out.line(long_line());
            } else {
                const std::size_t lines = 1 + r_.below(6);
                for (std::size_t k = 0; k < lines; ++k) out.line(text_line());
            }
            out.line("");
        }
        if (r_.below(10) < 3) {
            out.line("-- ");
            out.line(by.name + "  " + by.address);
            if (r_.below(2)) out.line(by.organization);
            if (r_.below(2)) out.line("\"" + phrase(r_, 4 + r_.below(6)) + "\"");
        }
        out.line(".");
        thread.last = id;
        ++thread.posts;
    }

    // A line of the poster's own text, about 22 to 80 bytes; now and then
    // a planted phrase in it.
    std::string text_line() {
        std::string s;
        const std::size_t target = 22 + r_.below(58);
        while (s.size() < target) {
            if (!s.empty()) s += r_.below(14) == 0 ? ", " : " ";
            s += word(r_);
        }
        if (r_.below(3000) == 0) s.insert(r_.below(s.size() + 1), " " + planted_[r_.below(10)] + " ");
        if (r_.below(8) == 0) s += ".";
        return s;
    }
    // A paragraph left unwrapped: up to 1000 bytes.
    std::string long_line() {
        std::string s;
        const std::size_t target = 100 + r_.below(900);
        while (s.size() < target) s += (s.empty() ? "" : " ") + word(r_);
        return s.substr(0, 1000);
    }

    void planted(std::vector<std::string> texts) { planted_ = std::move(texts); }

private:
    struct Thread {
        std::string id, subject, last;
        std::size_t posts = 0;
    };
    NewsRng r_;
    std::vector<std::string> words_;
    std::vector<Poster> posters_;
    std::vector<std::string> groups_;
    std::vector<Thread> threads_;
    std::vector<std::string> planted_;
    std::size_t serial_ = 1000000;
};

// The ten planted phrases of a seed: three words, the middle one made up.
std::vector<std::string> planted_phrases(const std::vector<std::string>& words, std::uint64_t seed) {
    NewsRng r(seed * 1009 + 5);
    std::vector<std::string> out;
    for (int i = 0; i < 10; ++i)
        out.push_back(words[r.below(60)] + " " + words[3000 + r.below(4000)] + "ing " + words[r.below(200)]);
    return out;
}

News news_of(std::uint64_t seed) {
    News n(seed);
    n.planted(planted_phrases(n.words(), seed));
    return n;
}

// A text of one of the kinds of kill texts that does not occur in the news.
std::string absent_text(NewsRng& r, const News& n, std::size_t i) {
    switch (r.below(60) == 0 ? 4 : r.below(4)) {
        case 0: {  // the address of someone who never posts there
            Poster p = News::poster(r, 100000 + i);
            return p.address;
        }
        case 1: {
            const Poster p = News::poster(r, 200000 + i);
            return News::message_id(r, 5000000 + i, p);
        }
        case 2: return n.phrase(r, 2 + r.below(3)) + " " + n.words()[3000 + r.below(5000)] + "ed";
        case 3: return "Subject: " + n.phrase(r, 2 + r.below(2)) + "!!";
        default: {  // 3 to 5 bytes, as users write short ones
            static const char* const kinds[] = {"XQ", "ZZ", "#", "JX", "Q"};
            std::string t = kinds[r.below(5)];
            const std::size_t length = 3 + r.below(3);
            while (t.size() < length) t.push_back(static_cast<char>('A' + r.below(26)));
            return t;
        }
    }
}

void kills(std::size_t n, std::uint64_t seed) {
    const News news = news_of(seed);
    std::vector<std::string> texts = news.occurring();
    texts.resize(std::min(texts.size(), n));
    NewsRng r(seed << 32 | 77);
    while (texts.size() < n) texts.push_back(absent_text(r, news, texts.size()));
    Out out;
    for (const auto& t : texts) out.line(t);
}

void messages(std::uint64_t bytes, std::uint64_t seed, bool line_ends) {
    News news = news_of(seed);
    Out out(line_ends);
    while (out.bytes() < bytes) news.message(out);
}

}  // namespace

int main(int argc, char** argv) {
    const std::string what = argc > 1 ? argv[1] : "";
    if (argc == 4 && what == "news") {
        messages(std::strtoull(argv[2], nullptr, 10), std::strtoull(argv[3], nullptr, 10), true);
    } else if (argc == 4 && what == "kills") {
        kills(std::strtoull(argv[2], nullptr, 10), std::strtoull(argv[3], nullptr, 10));
    } else if (argc == 4 && what == "oneline") {
        messages(std::strtoull(argv[2], nullptr, 10), std::strtoull(argv[3], nullptr, 10), false);
    } else {
        std::fprintf(stderr, "usage: newsgen news BYTES SEED | kills N SEED | oneline BYTES SEED\n");
        return 2;
    }
    return 0;
}
