// backgrounds-gallery <picture> <width> <height> <scene out>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>

#include "tools/demo-scene/backgrounds_gallery.h"

// Returns 2 for a wrong argument count and 1 for an exception, whose text goes to stderr. Width
// and height are taken from the command line, not read from the picture.
int main(int argc, char** argv) {
    if (argc != 5) {
        std::fprintf(stderr, "usage: backgrounds-gallery <picture> <width> <height> <scene>\n");
        return 2;
    }
    try {
        const std::string path = argv[1];
        std::ifstream in(path, std::ios::binary);
        if (!in) throw std::runtime_error("cannot read " + path);
        // The extra parentheses stop this from being parsed as a function declaration.
        const std::vector<BYTE> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // Keeps the bare file name: "pics/a.jpg" gives "a.jpg". Without a slash, npos + 1 wraps to
        // 0 and the whole path is used.
        EmbeddedFileRecord record(Utf8ToWide(path.substr(path.find_last_of('/') + 1)));
        record.SetData(bytes.data(), bytes.size());
        const std::vector<BYTE> scene =
            BuildBackgroundsGallery(record, UINT(std::atoi(argv[2])), UINT(std::atoi(argv[3])));
        std::ofstream out(argv[4], std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(scene.data()), std::streamsize(scene.size()));
        if (!out) throw std::runtime_error(std::string("cannot write ") + argv[4]);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "backgrounds-gallery: %s\n", e.what());
        return 1;
    }
    return 0;
}
