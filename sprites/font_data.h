// The font a text item was rendered with on the authoring side. The player never
// rasterises it: the text arrives as a picture; the font is kept so that a scene
// written back still names it.
#pragma once

#include <cstdint>

#include "core/params/media_param.h"
#include "platform/win/wide_string.h"

struct FontData {
    std::int32_t FontHeight = 32;
    std::uint32_t FontWeight = 700;
    std::int32_t FontFlags = 0;
    WString FaceName = u"Arial";

    bool operator==(const FontData& o) const = default;
};

// The value, its observers and an undo history of its own; observers hear only of a
// value that differs in one of the four fields.
class FontMediaParam : public MediaParamT<FontData> {
public:
    FontMediaParam() : MediaParamT<FontData>(FontData()) {}
    FontMediaParam(const FontMediaParam& o) = default;
    FontMediaParam& operator=(const FontMediaParam& o) = default;
};
