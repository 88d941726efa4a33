// The editor's pure computations: the command line and the two conversions.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "component_conversion.h"
#include "editor_layout.h"
#include "handle_argument.h"
#include "support.h"
#include "window.h"

using namespace dz::editors;
using testing_support::Bits;

namespace {

TEST(ParseHandleArgument, Table) {
    struct Case {
        const char *tail;
        std::optional<std::int32_t> number;
    };
    // The rows come from the included file as plain initialisers. An empty number means that the
    // tail must yield no handle.
    const Case cases[] = {
#include "handle_argument_cases.inc"
    };
    for (const Case &c : cases) {
        EXPECT_EQ(ParseHandleArgument(c.tail), c.number) << "tail \"" << c.tail << "\"";
    }
}

TEST(CommandTail, JoinsTheArgumentsWithBlanks) {
    char program[] = "TRIPICK.EXE", first[] = "12 34", second[] = "$5";
    char *argv[] = {program, first, second, nullptr};
    // The program name is left out, and the blank inside the first argument looks like the one put
    // between arguments, so the tail no longer shows where an argument ended. The parser then
    // takes the leading 12 and lets the rest be.
    EXPECT_EQ(CommandTail(3, argv), "12 34 $5");
    EXPECT_EQ(ParseHandleArgument(CommandTail(3, argv)), 12);
    // The array still holds both arguments; the count of 1 alone makes the tail empty.
    EXPECT_EQ(CommandTail(1, argv), "");
}

TEST(Conversions, ValueToComponentTable) {
    struct Case {
        float value;
        int component;
    };
    // The expected component is the value times 255, rounded to the nearest integer and kept
    // within 0 to 255. The 0.3f row also fixes the precision: rounded to a float, 76.500003
    // becomes 76.5, a tie that goes to the even 76, so the product has to be kept wider to give
    // 77. 1.002f gives about 255.5, which would round to 256 without the clamp.
    const Case cases[] = {
        {0.0f, 0},
        {1.0f, 255},
        {0.2f, 51},
        {0.3f, 77},  // 0.3f × 255 = 76.500003
        {0.1f, 26},
        {0.75f, 191},
        {0.5f, 128},  // the one exact tie, to even
        {-0.0f, 0},
        // Outside the range, and NaN, clamp for the display.
        {-0.5f, 0},
        {-0.001f, 0},
        {1.002f, 255},
        {7.0f, 255},
        {std::numeric_limits<float>::infinity(), 255},
        {-std::numeric_limits<float>::infinity(), 0},
        {std::numeric_limits<float>::quiet_NaN(), 0},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(ComponentFromValue(c.value), c.component) << "value " << c.value;
    }
}

TEST(Conversions, ComponentToValueRoundTrips) {
    EXPECT_EQ(Bits(ValueFromComponent(0)), Bits(0.0f));
    EXPECT_EQ(Bits(ValueFromComponent(255)), Bits(1.0f));
    EXPECT_EQ(Bits(ValueFromComponent(128)), Bits(0.50196081f));
    EXPECT_EQ(Bits(ValueFromComponent(77)), Bits(0.30196080f));
    // A value that is no multiple of 1/255 does not survive the trip: 0.3f becomes component 77
    // and returns as 77 / 255, about 0.30196.
    EXPECT_EQ(Bits(ValueFromComponent(ComponentFromValue(0.3f))), Bits(0.30196080f));
    EXPECT_EQ(Bits(ValueFromComponent(ComponentFromValue(0.5f))), Bits(0.50196081f));
    // The other direction is exact for all 256 components. The quotient is taken in double and
    // rounded to float once, and comparing bits lets no last-digit difference pass.
    for (int v = 0; v <= 255; ++v) {
        const float p = ValueFromComponent(static_cast<std::uint8_t>(v));
        EXPECT_EQ(Bits(p), Bits(static_cast<float>(static_cast<double>(v) / 255.0))) << v;
        EXPECT_EQ(ComponentFromValue(p), v);
    }
}

// The slots' ids run 11, 12, ... in group order, the geometry keeps the editors' rules, and
// every control, text cell and swatch lies inside the client area.
TEST(EditorLayouts, SlotsAreNumberedInOrderAndFitTheClientArea) {
    for (const EditorLayout *layout : {&tripick, &duopick}) {
        EXPECT_STREQ(layout->caption, "Dozidadad Parameter");
        // A layout gives the size of the whole window, and the controls must fit what its frame
        // leaves: TRIPICK's 400 x 250 leaves 392 x 222.
        const int width = dz::win::ClientWidth(layout->width);
        const int height = dz::win::ClientHeight(layout->height);
        // Right and bottom are one past the last pixel, so a rectangle ending exactly at the
        // client width still fits.
        const auto expect_inside = [&](const char *what, int left, int top, int right, int bottom) {
            EXPECT_TRUE(left >= 0 && top >= 0 && right <= width && bottom <= height)
                << what << " " << left << ", " << top << ", " << right << ", " << bottom
                << " outside " << width << " x " << height;
        };
        // Counts on across the groups and starts again for each layout: TRIPICK's three groups of
        // red, green and blue run from 11 to 19.
        int id = kFirstSlotId;
        for (const ColourGroup &group : layout->groups) {
            const Rect &sw = group.swatch;
            expect_inside("swatch", sw.left, sw.top, sw.right, sw.bottom);
            for (const ComponentSlot &slot : group.component_slots) {
                EXPECT_EQ(slot.control_id, id++);
                EXPECT_EQ(slot.bar_height, 15);
                EXPECT_EQ(slot.label_origin.y + 15, slot.bar_y) << "label row 15 above its bar";
                expect_inside("bar", slot.bar_x, slot.bar_y, slot.bar_x + slot.bar_width,
                              slot.bar_y + slot.bar_height);
                // The text's extent is its character count times the fixed cell width, so a longer
                // label can fail here without its origin having moved.
                const int label = static_cast<int>(std::strlen(slot.label));
                expect_inside(slot.label, slot.label_origin.x, slot.label_origin.y,
                              slot.label_origin.x + label * dz::win::kCellWidth,
                              slot.label_origin.y + dz::win::kCellHeight);
                // A number cell is cleared eight characters wide before the number is drawn.
                expect_inside("number", slot.value_origin.x, slot.value_origin.y,
                              slot.value_origin.x + 8 * dz::win::kCellWidth,
                              slot.value_origin.y + dz::win::kCellHeight);
            }
        }
        for (const ButtonLayout *b : {&layout->ok, &layout->cancel})
            expect_inside(b->text, b->x, b->y, b->x + b->width, b->y + b->height);
        EXPECT_EQ(layout->ok.control_id, 1);
        EXPECT_STREQ(layout->ok.text, "Ok");
        EXPECT_EQ(layout->cancel.control_id, 2);
        EXPECT_STREQ(layout->cancel.text, "Cancel");
    }
    // One group edits one colour of three floats: three groups cover the nine values of a SWIRLMAP
    // block, two the six of a CHEQUER block.
    EXPECT_EQ(tripick.groups.size(), 3u);
    EXPECT_EQ(duopick.groups.size(), 2u);
    EXPECT_EQ(tripick.width, 400);
    EXPECT_EQ(tripick.height, 250);
    EXPECT_EQ(duopick.width, 300);
    EXPECT_EQ(duopick.height, 330);
}

}  // namespace
