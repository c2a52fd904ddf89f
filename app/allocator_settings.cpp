// Large blocks (decoded pictures, the rows a decoder grows, GL's texture storage under a
// software driver) are mapped and unmapped on their own. glibc would otherwise raise its
// threshold to the largest block freed so far, serve the next pictures from the heap, and
// keep what they leave behind resident for the whole show.
#include <malloc.h>

namespace {

[[gnu::constructor]] void MapLargeBlocksOnTheirOwn() { mallopt(M_MMAP_THRESHOLD, 1 << 20); }

}  // namespace
