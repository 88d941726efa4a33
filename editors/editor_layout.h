// The tables that make the two editors differ: window size, colours, and where every control,
// text and swatch goes, in client-area pixels.
#ifndef DOZIDADAD_EDITORS_EDITOR_LAYOUT_H
#define DOZIDADAD_EDITORS_EDITOR_LAYOUT_H

#include <span>

namespace dz::editors {

struct Point {
    int x, y;
};

struct Rect {
    int left, top, right, bottom;
};

// One colour component: its scroll bar (id 11 + k edits block value k), label and number.
struct ComponentSlot {
    int control_id;
    int bar_x, bar_y, bar_width, bar_height;
    const char *label;
    Point label_origin;
    Point value_origin;
};

// One colour: its swatch and its red, green and blue slots.
struct ColourGroup {
    Rect swatch;
    ComponentSlot component_slots[3];
};

struct ButtonLayout {
    int control_id;
    const char *text;
    int x, y, width, height;
};

struct EditorLayout {
    const char *caption;
    int width, height;  // outer size, frame and caption bar included
    std::span<const ColourGroup> groups;
    ButtonLayout ok, cancel;
};

inline constexpr int kComponentsPerGroup = 3;
inline constexpr int kFirstSlotId = 11;

extern const EditorLayout tripick;
extern const EditorLayout duopick;

}  // namespace dz::editors

#endif  // DOZIDADAD_EDITORS_EDITOR_LAYOUT_H
