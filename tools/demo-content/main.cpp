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
    bool ok = WriteJpeg(dir + "/sunset.jpg", DrawSunsetMountains(1600, 900), 90) &&
              WriteJpeg(dir + "/night.jpg", DrawStarryNight(1024, 1024), 90) &&
              WriteJpeg(dir + "/lake.jpg", DrawMorningLake(768, 1024), 90) &&
              WriteJpeg(dir + "/falls.jpg", DrawWaterfallGorge(1280, 960), 90) &&
              WritePng(dir + "/noise.png", DrawNoiseTile(256)) &&
              WriteOgg(dir + "/music.ogg", SynthesiseAmbientPiece(32.0f), 44100);
    if (!ok) std::fprintf(stderr, "demo-content: could not write into %s\n", dir.c_str());
    return ok ? 0 : 1;
}
