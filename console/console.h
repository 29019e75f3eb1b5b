// The console as the programs see it: the screen model, mirrored to the
// terminal when standard output is one (ANSI, throttled redraws, no alternate
// screen) and dumped to standard output at the end when it is not; and the
// keyboard, polled without waiting.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "console/screen_model.h"

namespace dos {

class Console {
public:
    // Mirror and keyboard follow from what file descriptors 0 and 1 are.
    // NO_COLOR drops colour escapes; TERM=dumb counts as no terminal.
    Console();
    // A console that is never shown, for a program that prints no screen:
    // the screen model is kept, nothing reaches a terminal or standard
    // output, and no key ever comes (as from exhausted redirected input).
    static std::unique_ptr<Console> headless();
    // A console that draws nothing and answers every wait for a key at once,
    // as a user who presses one: for a run that only records what it would do.
    static std::unique_ptr<Console> silent();
    // For tests: no terminal, keys from `keys` (then exhausted).
    static std::unique_ptr<Console> for_test(std::string keys);
    // For tests of the mirror: a terminal whose bytes are appended to
    // `terminal` (which must outlive the console); keys from `keys`. It
    // redraws only in refresh_now(), wait_key() and finish().
    static std::unique_ptr<Console> for_test_with_terminal(std::string& terminal, bool colour,
                                                           std::string keys = "");
    ~Console();
    Console(const Console&) = delete;
    Console& operator=(const Console&) = delete;

    // The printing operations of the screen model, mirrored.
    void locate(int row, int column);
    void color(int foreground);
    void cls();
    void print(std::string_view text);
    void print_number(Single value);
    void print_number(std::int64_t value);
    void line_end();
    // A number placed at a row and column and followed by the line end, as
    // a status field is printed: one call, one look at the mirror.
    void print_number_at(int row, int column, Single value);
    void print_number_at(int row, int column, std::int64_t value);
    // The same for a text.
    void print_text_at(int row, int column, std::string_view text);

    // "" when no key is waiting, else one key (two bytes, the first 0, for a
    // key without a character code). Redirected input: each byte is a key;
    // when it is exhausted, throws NormalEnd; so does a terminal that is
    // gone (end of file, hang-up). A pending break throws KeyboardBreak.
    std::string poll_key();
    // Redraws (always, not throttled) and polls until a key comes.
    void wait_key();
    // Before a key wait: when the keyboard is a terminal but the screen is
    // not shown on it (standard output redirected), `prompt` is written as a
    // line to standard error when that is a terminal, so the user knows a
    // key is awaited. Nothing else sees it.
    void tell_key_wait(std::string_view prompt);
    // Drops the keys typed so far.
    void discard_keys();

    // Mirrors the model to the terminal at most about 30 times a second.
    void refresh();
    // Mirrors now.
    void refresh_now();

    // At every end of the program and just before exec: redraw and restore
    // the terminal, or write the dump when standard output is no terminal.
    void finish();

    bool output_is_terminal() const;
    bool input_is_terminal() const;
    const ScreenModel& model() const { return model_; }

private:
    struct Impl;
    template <class Number>
    void print_number_impl(Number value);
    template <class Number>
    void print_number_at_impl(int row, int column, Number value);
    explicit Console(std::unique_ptr<Impl> impl);
    // Printing before the first clear goes to the terminal as a plain stream.
    bool streaming() const;
    void redraw();

    ScreenModel model_;
    std::unique_ptr<Impl> impl_;
};

}  // namespace dos
