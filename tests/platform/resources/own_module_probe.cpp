// Prints what the program's own module holds: string 1000 and the size of the
// scene resource 107 ("none" without one).
#include <cstdio>

#include "platform/resources/resources.h"

int main() {
    std::printf("%s\n", WideToUtf8(LoadStringText(nullptr, 1000)).c_str());
    HRSRC scene = FindResource(nullptr, MAKEINTRESOURCE(107), "DDS");
    if (scene) std::printf("scene %u\n", unsigned(SizeofResource(nullptr, scene)));
    else std::printf("scene none\n");
    return 0;
}
