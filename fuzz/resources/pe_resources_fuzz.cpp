// Any bytes as a resource library: every lookup must stay inside the buffer.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/resources/pe_image.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // A copy of exactly the input's length, so that a read past it is caught.
    std::vector<BYTE> bytes(data, data + size);
    auto img = PeResourceImage::FromBytes(std::move(bytes));
    if (!img->Valid()) return 0;
    const ResourceId types[] = {MAKEINTRESOURCE(10), ResourceId("DDS"), MAKEINTRESOURCE(6), MAKEINTRESOURCE(14)};
    const ResourceId names[] = {MAKEINTRESOURCE(1), MAKEINTRESOURCE(5), MAKEINTRESOURCE(107), ResourceId("SPLASH")};
    volatile unsigned sum = 0;
    for (const auto& t : types)
        for (const auto& n : names)
            for (WORD lang : {WORD(0), WORD(0x409)})
                if (auto d = img->Find(t, n, lang))
                    for (BYTE b : img->DataOf(*d)) sum = sum + b;
    for (UINT id : {1u, 3u, 1000u, 2108u})
        if (auto s = img->LoadString(id)) sum = sum + unsigned(s->size());
    return 0;
}
