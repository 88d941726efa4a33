// TRIPICK: three colour columns side by side, each a swatch over three labelled scroll bars;
// Ok and Cancel at the right edge.
#include "editor_layout.h"

namespace dz::editors {
namespace {

constexpr ColourGroup kGroups[] = {
    {{20, 20, 100, 100},
     {{11, 10, 120, 100, 15, "Red", {10, 105}, {50, 105}},
      {12, 10, 155, 100, 15, "Green", {10, 140}, {50, 140}},
      {13, 10, 190, 100, 15, "Blue", {10, 175}, {50, 175}}}},
    {{130, 20, 210, 100},
     {{14, 120, 120, 100, 15, "Red", {120, 105}, {180, 105}},
      {15, 120, 155, 100, 15, "Green", {120, 140}, {180, 140}},
      {16, 120, 190, 100, 15, "Blue", {120, 175}, {180, 175}}}},
    {{240, 20, 320, 100},
     {{17, 230, 120, 100, 15, "Red", {230, 105}, {290, 105}},
      {18, 230, 155, 100, 15, "Green", {230, 140}, {290, 140}},
      {19, 230, 190, 100, 15, "Blue", {230, 175}, {290, 175}}}},
};

}  // namespace

const EditorLayout tripick = {
    "Dozidadad Parameter",          400, 250, kGroups, {1, "Ok", 350, 30, 40, 20},
    {2, "Cancel", 340, 80, 50, 20},
};

}  // namespace dz::editors
