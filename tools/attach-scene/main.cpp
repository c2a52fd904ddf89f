// attach-scene: makes a copy of the program that carries another resource image
// (for instance the resources of a Windows .scr, with its scene 107). The copy
// finds the image at start and searches it before its built-in resources.
//   attach-scene <program> <resource image> <output program>
// An image already attached to the program is replaced.
#include <sys/stat.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "platform/resources/attached_image.h"
#include "platform/resources/pe_image.h"
#include "platform/win/files.h"

namespace {

int Fail(const std::string& why) {
    std::fprintf(stderr, "orvessa-attach-scene: %s\n", why.c_str());
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: orvessa-attach-scene <program> <resource image> <output program>\n");
        return 2;
    }
    const std::string programPath = argv[1], imagePath = argv[2], outPath = argv[3];
    auto program = ReadWholeFile(programPath);
    if (!program) return Fail("cannot read " + programPath);
    auto image = ReadWholeFile(imagePath, kAttachedImageLimit);
    if (!image) return Fail("cannot read " + imagePath + " (or it is too large)");
    if (!PeResourceImage::FromView(*image)->Valid())
        return Fail(imagePath + " is not a PE file with resources");

    auto bare = LengthWithoutAttachedImage(programPath);
    if (!bare) return Fail("cannot read " + programPath);
    program->resize(std::size_t(*bare));
    program->insert(program->end(), image->begin(), image->end());
    const auto trailer = MakeAttachedTrailer(image->size());
    program->insert(program->end(), trailer.begin(), trailer.end());

    if (!WriteFileAtomically(outPath, program->data(), program->size()))
        return Fail("cannot write " + outPath);
    ::chmod(outPath.c_str(), 0755);
    return 0;
}
