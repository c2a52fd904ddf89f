#include "recode.h"

const std::vector<FixedPlaceClass>& SceneStreamLayout() {
    static const std::vector<FixedPlaceClass> layout = {};
    return layout;
}
