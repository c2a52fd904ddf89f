// The demo scene's background music, synthesised.
#pragma once

#include <string>
#include <vector>

// Stereo 44.1 kHz samples, interleaved, in -1..1.
std::vector<float> SynthesiseAmbientPiece(float seconds);

// OGG Vorbis through libsndfile; false when it cannot be written.
bool WriteOgg(const std::string& path, const std::vector<float>& stereo, int rate);
