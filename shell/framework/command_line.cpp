#include "shell/framework/command_line.h"

#include <limits>

SaverCommand ReadCommandLine(WStringView line) {
    SaverCommand command;
    size_t i = 0;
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
        default: command.mode = SaverMode_Full; break;
    }
    if (command.mode == SaverMode_Password || command.mode == SaverMode_Config || command.mode == SaverMode_Preview) {
        size_t d = sw + 2;
        while (d < line.size() && !(line[d] >= u'0' && line[d] <= u'9')) ++d;
        std::uintptr_t value = 0;
        constexpr std::uintptr_t kMax = std::numeric_limits<std::uintptr_t>::max();
        for (; d < line.size() && line[d] >= u'0' && line[d] <= u'9'; ++d) {
            const unsigned digit = unsigned(line[d] - u'0');
            if (value > (kMax - digit) / 10) {  // no window has such an id
                value = 0;
                break;
            }
            value = value * 10 + digit;
        }
        command.window = value;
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
