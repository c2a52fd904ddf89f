// The program's entry point. The saver shell is not built yet: until it is, the
// program says what this build can do.
#include <cstdio>

int main(int argc, char** argv) {
    std::printf("orvessa: the scene player's core libraries are built; the saver shell is not yet.\n"
                "This build reads scene streams (tools/scene-recode) and runs the tests (scripts/test).\n");
    return 0;
}
