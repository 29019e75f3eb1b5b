// Test-case names for tables whose cases are best named by their own text
// (a pattern, a file name, a command line): the text spelled in letters,
// digits and underscores, the only characters a test name may hold.
#pragma once
#include <cstdio>
#include <string>
#include <string_view>

namespace testutil {

// "*.dlu" is "star_dot_dlu", "x;y" is "x_semicolon_y", the byte 0x84 is
// "x84"; the empty text is "empty". Two texts may spell alike ("*" and
// "star"): GoogleTest refuses a name twice in one table, so a clash shows.
inline std::string spelled_name(std::string_view text) {
    if (text.empty()) return "empty";
    std::string name;
    const auto word = [&name](const char* w) {
        if (!name.empty() && name.back() != '_') name += '_';
        name += w;
        name += '_';
    };
    for (const char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) {
            name += ch;
            continue;
        }
        switch (c) {
            case '_': word("underscore"); break;
            case '*': word("star"); break;
            case '?': word("query"); break;
            case '.': word("dot"); break;
            case ' ': word("blank"); break;
            case ';': word("semicolon"); break;
            case ':': word("colon"); break;
            case '\\': word("backslash"); break;
            case '/': word("slash"); break;
            case '-': word("dash"); break;
            case '$': word("dollar"); break;
            case '(': word("open"); break;
            case ')': word("close"); break;
            case '[': word("bracket"); break;
            case ']': word("unbracket"); break;
            case '{': word("brace"); break;
            case '}': word("unbrace"); break;
            case '@': word("at"); break;
            case '`': word("backquote"); break;
            case '\'': word("quote"); break;
            case '"': word("dquote"); break;
            case '|': word("pipe"); break;
            case '&': word("amp"); break;
            case '>': word("greater"); break;
            case '<': word("less"); break;
            default: {
                char hex[4];
                std::snprintf(hex, sizeof hex, "x%02x", c);
                word(hex);
            }
        }
    }
    while (name.size() > 1 && name.back() == '_') name.pop_back();
    return name;
}

}  // namespace testutil
