/*
 * Finds the switch letter behind the program name, turns it into a mode and, for the modes that
 * use a window, reads the id after it. JoinCommandLine builds such a line from argv, with the
 * quotes that let ReadCommandLine step over the program name.
 */
#include "shell/framework/command_line.h"

#include <limits>

namespace {

// A window id in decimal or 0x-hex, the whole text; 0 for anything else (no window has
// id 0, nor one too large for the type).
std::uintptr_t ParseWindowId(WStringView text) {
    unsigned base = 10;
    // A bare "0x" is too short for the prefix, stays decimal and fails at the x.
    if (text.size() > 2 && text[0] == u'0' && (text[1] == u'x' || text[1] == u'X')) {
        base = 16;
        text.remove_prefix(2);
    }
    if (text.empty()) return 0;
    constexpr std::uintptr_t kMax = std::numeric_limits<std::uintptr_t>::max();
    std::uintptr_t value = 0;
    for (const char16_t c : text) {
        unsigned digit;
        if (c >= u'0' && c <= u'9') digit = unsigned(c - u'0');
        else if (base == 16 && c >= u'a' && c <= u'f') digit = unsigned(c - u'a' + 10);
        else if (base == 16 && c >= u'A' && c <= u'F') digit = unsigned(c - u'A' + 10);
        else return 0;
        // Tested before multiplying, since unsigned overflow would wrap silently. With a 32-bit
        // type, 429496729 may still take the digit 5 but not 6, where the limit drops to
        // 429496728.
        if (value > (kMax - digit) / base) return 0;
        value = value * base + digit;
    }
    return value;
}

}  // namespace

SaverCommand ReadCommandLine(WStringView line) {
    SaverCommand command;
    size_t i = 0;
    // The program name is skipped first, so that a slash or dash in its path is not taken for the
    // switch.
    if (!line.empty() && line[0] == u'"') {
        const size_t close = line.find(u'"', 1);
        i = close == WStringView::npos ? line.size() : close + 1;
    } else {
        const size_t blank = line.find(u' ');
        i = blank == WStringView::npos ? line.size() : blank + 1;
    }
    const size_t sw = line.find_first_of(u"/-", i);
    if (sw == WStringView::npos || sw + 1 >= line.size()) return command;  // configuration, no owner

    const char16_t letter = line[sw + 1];
    switch (letter) {
        case u'a': case u'A': command.mode = SaverMode_Password; break;
        case u'c': case u'C': command.mode = SaverMode_Config; break;
        case u'p': case u'P': command.mode = SaverMode_Preview; break;
        case u'r': case u'R': command.mode = SaverMode_Nothing; break;
        case u't': case u'T': command.mode = SaverMode_Test; break;
        // Any other letter, s included, runs the full-screen saver.
        default: command.mode = SaverMode_Full; break;
    }
    if (command.mode == SaverMode_Password || command.mode == SaverMode_Config || command.mode == SaverMode_Preview) {
        // "/p 123", "/p:123" or "/p123"; xwininfo and xdotool print ids as 0x-hex.
        size_t d = sw + 2;
        while (d < line.size() && (line[d] == u' ' || line[d] == u':' || line[d] == u'\t')) ++d;
        size_t end = d;
        while (end < line.size() && line[end] != u' ' && line[end] != u'\t') ++end;
        command.windowText = WString(line.substr(d, end - d));
        command.window = ParseWindowId(command.windowText);
        // "/p:0x1F" gives 31. "/p 0" counts as bad too, since 0 stands for no window; a line that
        // ends after the letter leaves the text empty and is not bad.
        command.badWindow = !command.windowText.empty() && command.window == 0;
    }
    return command;
}

WString JoinCommandLine(int argc, const char* const* argv) {
    WString line = u"\"";
    if (argc > 0 && argv[0]) line += Utf8ToWide(argv[0]);
    line += u"\"";
    for (int i = 1; i < argc; ++i) {
        line += u' ';
        line += Utf8ToWide(argv[i] ? argv[i] : "");
    }
    return line;
}
