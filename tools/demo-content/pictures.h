// The demo scene's own pictures, drawn by code.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct Picture {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgb;  // 3 bytes a pixel, rows top to bottom
};

Picture DrawSunsetMountains(int width, int height);   // wide landscape at dusk
Picture DrawStarryNight(int width, int height);       // square night sky over hills
Picture DrawMorningLake(int width, int height);       // portrait lake with pines
Picture DrawWaterfallGorge(int width, int height);  // a gorge with a rock wall for falling water
Picture DrawNoiseTile(int size);                      // tileable grey noise for water effects
Picture DrawWaterfallMask(int size);                  // where the gorge's water falls: black, soft-edged, on white

bool WriteJpeg(const std::string& path, const Picture& picture, int quality);
bool WritePng(const std::string& path, const Picture& picture);
