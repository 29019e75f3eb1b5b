// The console facade: every print goes to the screen model; a terminal on
// standard output gets a throttled mirror of it, anything else gets the dump
// at the end. Keys come from a terminal on standard input, byte by byte from
// redirected input, or from a string (tests).
//
// Printing must stay cheap without a terminal: the filter prints a field
// after every line it reads. So the mirror is one test away when there is no
// terminal, and with one, a redraw happens only when the model changed and a
// thirtieth of a second has passed since the last.
#include "console/console.h"

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <optional>

#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include "errors/control.h"
#include "console/keyboard.h"
#include "console/terminal.h"

namespace dos {

namespace {

using Clock = std::chrono::steady_clock;
constexpr auto redraw_interval = std::chrono::milliseconds(33);
// Reading the clock costs more than a field update (about 30 ns on a virtual
// machine, where it is 40 % of a run in line mode), so refresh() looks at it
// on every 16th change of the model only.
constexpr unsigned changes_per_clock_look = 16;
constexpr int key_wait_ms = 50;

void write_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n > 0) {
            bytes.remove_prefix(static_cast<std::size_t>(n));
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            pollfd p{fd, POLLOUT, 0};
            ::poll(&p, 1, 100);
        } else {
            return;  // the output is gone; nothing more can be shown
        }
    }
}

bool environment_has(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0';
}

bool terminal_is_dumb() {
    const char* term = std::getenv("TERM");
    return term != nullptr && std::strcmp(term, "dumb") == 0;
}


}  // namespace

struct Console::Impl {
    using Sink = std::function<void(std::string_view)>;

    Impl(bool output_terminal, bool colour, Sink out) : out_terminal(output_terminal), renderer(colour), sink(std::move(out)) {}

    bool out_terminal;
    bool in_terminal = false;
    // The sink is the real terminal on standard output, whose size is asked.
    bool sink_is_terminal = false;
    // Redraws on the way (refresh()); off in tests, which draw explicitly.
    bool throttled_redraw = true;

    TerminalRenderer renderer;
    Sink sink;
    std::uint64_t drawn_generation = ~std::uint64_t{0};
    Clock::time_point last_redraw{};
    unsigned changes_since_clock_look = 0;

    std::optional<TerminalKeyboard> keyboard;
    // Keys given to a test console; nullopt for the real keyboard.
    std::optional<std::string> test_keys;
    std::size_t next_test_key = 0;
    // A key is always there (Console::silent).
    bool keys_never_end = false;

    // Where a number item is built for the stream.
    std::string number_item;

    // Draws only what fits into the terminal as it is now.
    void follow_terminal_size();

    void flush() {
        std::string& out = renderer.output();
        if (out.empty()) return;
        sink(out);
        out.clear();
    }
};

Console::Console() {
    const bool out_terminal = ::isatty(1) && !terminal_is_dumb();
    impl_ = std::make_unique<Impl>(out_terminal, !environment_has("NO_COLOR"),
                                   [](std::string_view bytes) { write_all(1, bytes); });
    impl_->sink_is_terminal = out_terminal;
    impl_->in_terminal = ::isatty(0);
    if (impl_->in_terminal) impl_->keyboard.emplace(0);
}

std::unique_ptr<Console> Console::headless() {
    std::unique_ptr<Console> console(new Console(std::make_unique<Impl>(false, false, [](std::string_view) {})));
    console->impl_->test_keys.emplace();
    return console;
}

std::unique_ptr<Console> Console::silent() {
    std::unique_ptr<Console> console = headless();
    console->impl_->keys_never_end = true;
    return console;
}

std::unique_ptr<Console> Console::for_test(std::string keys) {
    std::unique_ptr<Console> console = headless();
    console->impl_->test_keys = std::move(keys);
    return console;
}

std::unique_ptr<Console> Console::for_test_with_terminal(std::string& terminal, bool colour, std::string keys) {
    auto sink = [&terminal](std::string_view bytes) { terminal.append(bytes); };
    std::unique_ptr<Console> console(new Console(std::make_unique<Impl>(true, colour, sink)));
    console->impl_->throttled_redraw = false;
    console->impl_->test_keys = std::move(keys);
    return console;
}

Console::Console(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

Console::~Console() = default;

bool Console::output_is_terminal() const { return impl_->out_terminal; }
bool Console::input_is_terminal() const { return impl_->in_terminal; }

bool Console::streaming() const { return impl_->out_terminal && !model_.cleared_once(); }

void Console::locate(int row, int column) { model_.locate(row, column); }

void Console::color(int foreground) { model_.set_foreground(foreground); }

void Console::cls() {
    model_.clear();
    if (impl_->out_terminal && impl_->keyboard) {
        // Typed keys must not be echoed into the drawn screen.
        impl_->keyboard->enter_key_mode();
    }
    refresh();
}

void Console::print(std::string_view text) {
    if (streaming()) {
        if (model_.item_moves_to_next_row(text.size())) impl_->renderer.stream_line_end();
        impl_->renderer.stream_text(text, model_.foreground(), model_.background());
    }
    model_.print_item(text);
    refresh();
}

template <class Number>
void Console::print_number_impl(Number value) {
    if (!streaming()) {
        model_.print_number(value);
        refresh();
        return;
    }
    std::string& item = impl_->number_item;
    item.clear();
    append_number_form(item, value);
    item += ' ';
    print(item);
}

void Console::print_number(Single value) { print_number_impl(value); }
void Console::print_number(std::int64_t value) { print_number_impl(value); }

void Console::line_end() {
    if (streaming()) impl_->renderer.stream_line_end();
    model_.line_end();
    refresh();
}

template <class Number>
void Console::print_number_at_impl(int row, int column, Number value) {
    if (streaming()) {
        locate(row, column);
        print_number(value);
        line_end();
        return;
    }
    model_.locate(row, column);
    model_.print_number(value);
    model_.line_end();
    refresh();
}

void Console::print_number_at(int row, int column, Single value) { print_number_at_impl(row, column, value); }
void Console::print_number_at(int row, int column, std::int64_t value) { print_number_at_impl(row, column, value); }

void Console::print_text_at(int row, int column, std::string_view text) {
    if (streaming()) {
        locate(row, column);
        print(text);
        line_end();
        return;
    }
    model_.locate(row, column);
    model_.print_item(text);
    model_.line_end();
    refresh();
}

void Console::refresh() {
    Impl& im = *impl_;
    if (!im.out_terminal || !im.throttled_redraw) return;
    if (model_.generation() == im.drawn_generation && im.renderer.output().empty()) return;
    if (++im.changes_since_clock_look < changes_per_clock_look) return;
    im.changes_since_clock_look = 0;
    const auto now = Clock::now();
    if (now - im.last_redraw < redraw_interval) return;
    im.last_redraw = now;
    redraw();
}

void Console::refresh_now() {
    if (!impl_->out_terminal) return;
    impl_->last_redraw = Clock::now();
    redraw();
}

void Console::Impl::follow_terminal_size() {
    if (!sink_is_terminal) return;
    winsize size{};
    if (::ioctl(1, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0)
        renderer.set_size(size.ws_row, size.ws_col);
}

void Console::redraw() {
    Impl& im = *impl_;
    im.follow_terminal_size();
    if (model_.cleared_once()) im.renderer.draw(model_);
    im.drawn_generation = model_.generation();
    im.flush();
}

void Console::finish() {
    Impl& im = *impl_;
    if (im.out_terminal) {
        im.follow_terminal_size();
        im.renderer.leave(model_);
        im.drawn_generation = model_.generation();
        im.flush();
    } else {
        im.sink(model_.dump());
    }
    if (im.keyboard) im.keyboard->restore();
}

std::string Console::poll_key() {
    check_break();
    Impl& im = *impl_;
    if (im.keys_never_end) return "\r";
    if (im.test_keys) {
        if (im.next_test_key >= im.test_keys->size()) throw NormalEnd{};
        return std::string(1, (*im.test_keys)[im.next_test_key++]);
    }
    if (im.keyboard) {
        std::string key = im.keyboard->poll();
        check_break();
        // A terminal that is gone gives no more keys: the program ends as at
        // the end of redirected input, whatever waits for a key.
        if (key.empty() && im.keyboard->gone()) throw NormalEnd{};
        return key;
    }
    // Redirected input: every byte is a key, read one at a time so that a
    // program started later finds the rest where this one left it.
    unsigned char byte = 0;
    const ssize_t n = ::read(0, &byte, 1);
    if (n == 1) return std::string(1, static_cast<char>(byte));
    if (n < 0 && errno == EINTR) {
        check_break();
        return "";
    }
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return "";
    throw NormalEnd{};  // exhausted (or unreadable) input ends the program normally
}

void Console::wait_key() {
    refresh_now();
    Impl& im = *impl_;
    for (;;) {
        if (!poll_key().empty()) return;
        if (im.keyboard) {
            if (!im.keyboard->has_pending()) im.keyboard->wait_for_input(key_wait_ms);
        } else if (!im.test_keys) {
            // Redirected input that would block (a non-blocking pipe).
            pollfd p{0, POLLIN, 0};
            ::poll(&p, 1, key_wait_ms);
        }
    }
}

void Console::tell_key_wait(std::string_view prompt) {
    if (!impl_->keyboard || impl_->out_terminal || !::isatty(2)) return;
    std::string line(prompt);
    line += '\n';
    write_all(2, line);
}

void Console::discard_keys() {
    if (impl_->keyboard) impl_->keyboard->discard();
}

}  // namespace dos
