// demo-scene <content dir> <main scene out> <held scene out> [<particles gallery out> [<sprite gallery out>]]
// demo-scene --pictures <picture folder> <scene out>
#include <cstdio>
#include <fstream>
#include <stdexcept>
#include <string>

#include "tools/demo-scene/demo_scene.h"
#include "tools/demo-scene/particles_gallery.h"
#include "tools/demo-scene/picture_show.h"
#include "tools/demo-scene/sprite_gallery.h"

namespace {

// Replaces whatever the path held. A stream that failed to open stays failed through the write, so
// the one check below also catches a missing folder.
void Save(const std::string& path, const std::vector<BYTE>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + path);
}

}  // namespace

// Returns 2 for a wrong argument count, 1 when building or saving throws, and 0 on success.
int main(int argc, char** argv) {
    // Tested before the general count, because the picture form also has argc 4 and would
    // otherwise pass as a content folder and two scenes.
    if (argc >= 2 && std::string(argv[1]) == "--pictures") {
        if (argc != 4) {
            std::fprintf(stderr, "usage: demo-scene --pictures <picture folder> <scene>\n");
            return 2;
        }
        try {
            Save(argv[3], BuildPictureShow(argv[2]));
        } catch (const std::exception& e) {
            std::fprintf(stderr, "demo-scene: %s\n", e.what());
            return 1;
        }
        return 0;
    }
    if (argc < 4 || argc > 6) {
        std::fprintf(stderr,
                     "usage: demo-scene <content dir> <main scene> <held scene> [<particles gallery> [<sprite gallery>]]\n"
                     "       demo-scene --pictures <picture folder> <scene>\n");
        return 2;
    }
    // Each scene is saved before the next is built, so a later failure leaves the earlier files on
    // disk.
    try {
        Save(argv[2], BuildDemoScene(argv[1], DemoVariant::kMain));
        Save(argv[3], BuildDemoScene(argv[1], DemoVariant::kHeld));
        // The paths are positional, so the sprite gallery can only be asked for together with the
        // particles gallery.
        if (argc >= 5) Save(argv[4], BuildParticlesGallery(argv[1]));
        if (argc >= 6) Save(argv[5], BuildSpriteGallery(argv[1]));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "demo-scene: %s\n", e.what());
        return 1;
    }
    return 0;
}
