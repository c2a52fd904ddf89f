// The Windows C runtime's rand()/srand(): a 15-bit linear congruential generator,
// seeded with 1 at start. Seeded scene effects repeat their patterns only with this
// exact sequence, which glibc's rand() does not give.
#pragma once

constexpr int CRT_RAND_MAX = 0x7FFF;

void crt_srand(unsigned int seed);
int crt_rand();
