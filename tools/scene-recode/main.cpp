// scene-recode: reads a scene stream (the bytes of the scene resource) and writes it
// back in current versions; --list prints the class and version of every block read.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>

#include "recode.h"

namespace {

// Returns 2, so a bad command line is told apart from the 1 of a failed read or write.
int Usage() {
    std::fprintf(stderr, "usage: scene-recode [--list] INPUT [OUTPUT]\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    bool list = false;
    const char* input = nullptr;
    const char* output = nullptr;
    // The --list switch counts anywhere; other arguments fill input, then output. "a --list b"
    // reads a and writes b, and a third name ends in Usage.
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--list") == 0) list = true;
        else if (!input) input = argv[i];
        else if (!output) output = argv[i];
        else return Usage();
    }
    if (!input) return Usage();

    std::ifstream in(input, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "scene-recode: cannot open %s\n", input);
        return 1;
    }
    // The extra parentheses keep this from being parsed as a function declaration.
    const std::vector<BYTE> scene((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const RecodeResult result = RecodeScene(scene);
    // Printed before the ok test, so a damaged scene still shows the blocks reached before the
    // failure.
    if (list)
        for (const auto& block : result.blocks) std::printf("%s\n", block.c_str());
    if (!result.ok) {
        std::fprintf(stderr, "scene-recode: %s: damaged or unsupported scene: %s\n", input, result.error.c_str());
        return 1;
    }
    // Opened only after a successful recode, since trunc empties an existing file at once.
    if (output) {
        std::ofstream out(output, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(result.rewritten.data()), std::streamsize(result.rewritten.size()));
        // Also catches a failed open.
        if (!out) {
            std::fprintf(stderr, "scene-recode: cannot write %s\n", output);
            return 1;
        }
    }
    return 0;
}
