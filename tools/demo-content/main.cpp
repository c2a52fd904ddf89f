// demo-content OUTDIR: draws the demo scene's pictures and synthesises its music.
#include <cstdio>
#include <string>

#include "music.h"
#include "pictures.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: demo-content OUTDIR\n");
        return 2;
    }
    const std::string dir = argv[1];
    // Sizes such that on a 1920 x 1080 screen no picture is drawn larger than it is, even
    // where a camera zooms in (the sunset's wander to 130 %, the night's path to 120 % of
    // four fifths of the picture).
    bool ok = WriteJpeg(dir + "/sunset.jpg", DrawSunsetMountains(2560, 1440), 90) &&
              WriteJpeg(dir + "/night.jpg", DrawStarryNight(1728, 1728), 90) &&
              WriteJpeg(dir + "/lake.jpg", DrawMorningLake(1080, 1440), 90) &&
              WriteJpeg(dir + "/falls.jpg", DrawWaterfallGorge(1920, 1440), 90) &&
              WritePng(dir + "/falls-mask.png", DrawWaterfallMask(512)) &&
              WritePng(dir + "/noise.png", DrawNoiseTile(256)) &&
              WriteOgg(dir + "/music.ogg", SynthesiseAmbientPiece(32.0f), 44100);
    if (!ok) std::fprintf(stderr, "demo-content: could not write into %s\n", dir.c_str());
    return ok ? 0 : 1;
}
