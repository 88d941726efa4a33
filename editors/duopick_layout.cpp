// DUOPICK: two colours one above the other, each a swatch on the left and three labelled
// scroll bars to its right; Ok and Cancel side by side at the bottom.
#include "editor_layout.h"

namespace dz::editors {
namespace {

constexpr ColourGroup kGroups[] = {
    {{10, 20, 100, 100},
     {{11, 140, 20, 130, 15, "Red", {160, 5}, {200, 5}},
      {12, 140, 55, 130, 15, "Green", {160, 40}, {200, 40}},
      {13, 140, 90, 130, 15, "Blue", {160, 75}, {200, 75}}}},
    {{10, 150, 100, 230},
     {{14, 140, 150, 130, 15, "Red", {160, 135}, {200, 135}},
      {15, 140, 185, 130, 15, "Green", {160, 170}, {200, 170}},
      {16, 140, 220, 130, 15, "Blue", {160, 205}, {200, 205}}}},
};

}  // namespace

const EditorLayout duopick = {
    "Dozidadad Parameter",           300, 330, kGroups, {1, "Ok", 50, 260, 40, 20},
    {2, "Cancel", 160, 260, 70, 20},
};

}  // namespace dz::editors
