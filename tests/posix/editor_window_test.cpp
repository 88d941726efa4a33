// The editor window in this process, on Qt's offscreen platform, driven by real mouse and key
// events on its real scroll bars and buttons, with its client-area image checked pixel by pixel.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QFontInfo>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTest>
#include <cmath>
#include <cstring>

#include "block_components.h"
#include "globalmem.h"
#include "globalmem_handles.h"
#include "param_window.h"
#include "support.h"
#include "widgets.h"

using namespace dz::editors;
using testing_support::Bits;
using testing_support::LoadPlugin;
using Block = testing_support::PluginBlock;

namespace {

// A string of n characters fills 6n by 11 pixels, so a number with its trailing blanks covers 48
// by 11. The image comparisons below depend on both figures matching the font's real cell.
constexpr int kCellWidth = 6, kCellHeight = 11;  // of the window font

// The text as the window font draws it on the window colour, for comparing with a cell.
QImage ExpectedText(const char *text) {
    // Comparing two QImages also compares their pixel formats, so this has to be the format of the
    // client-area image, or even identical pixels would count as different.
    QImage image(kCellWidth * static_cast<int>(std::strlen(text)), kCellHeight,
                 QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setFont(dz::win::WindowFont());
    painter.setPen(Qt::black);
    // drawText takes the baseline, not the top edge; starting at the ascent puts the top of the
    // characters on row 0.
    painter.drawText(0, QFontMetrics(dz::win::WindowFont()).ascent(), text);
    return image;
}

// Fixture that owns the window under test and gives slot-based access to it. A slot is a flat
// component index: slot / 3 picks the colour group and slot % 3 the component, so slot 7 is group
// 2, component 1. The expectations read the client image directly, while Click sends input through
// the Qt widgets, so a test covers the path from input event to drawn pixels.
class EditorWindow : public ::testing::Test {
  protected:
    // The ASSERTs here leave this helper, not the calling test, which goes on after a failure. A
    // second call replaces the earlier window, and the new one is constructed before the old one
    // is destroyed.
    void Open(const EditorLayout &layout, const std::string &tail) {
        window_ = std::make_unique<ParamWindow>(layout, tail);
        ASSERT_TRUE(window_->Create());
        ASSERT_TRUE(window_->failure().empty()) << window_->failure();
        window_->Show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(client()));
        // Lets the pending first paint finish, so that a test starts from a complete image and its
        // marks are not erased by a late initial draw.
        QApplication::processEvents();
    }
    // The window goes while the application object still exists, and events it left behind are
    // handled before the next test opens its own.
    void TearDown() override {
        window_.reset();
        QApplication::processEvents();
    }

    QWidget *client() { return dz::win::ClientWidgetOf(*window_); }
    // A reference to the live image, not a copy: Scribble paints into what the window itself draws
    // on, and later reads see the window's redraws at once.
    QImage &image() { return dz::win::ClientWidgetOf(*window_)->image(); }
    QScrollBar *bar(std::size_t slot) { return dz::win::QtScrollBar(window_->scroll_bar(slot)); }

    // The number cell of a slot shows exactly `text` (right-aligned in four characters) on
    // the window colour for the rest of its eight blanks.
    void ExpectNumber(const EditorLayout &layout, std::size_t slot, int value) {
        // Slot 5, for example, is group 1, component 2: the third number of the second colour.
        const Point at = layout.groups[slot / 3].component_slots[slot % 3].value_origin;
        char text[9];
        // Four digits' width plus four blanks and the terminator fill the nine bytes exactly. For
        // 7 the text is three blanks, the 7 and four blanks, so remains of a longer earlier number
        // fail the comparison.
        std::snprintf(text, sizeof text, "%4d    ", value);
        EXPECT_EQ(image().copy(at.x, at.y, 8 * kCellWidth, kCellHeight), ExpectedText(text))
            << "number of slot " << slot << " should read " << value;
    }
    // A swatch: black outline on its edge pixels, the colour inside.
    void ExpectSwatch(const Rect &r, QColor colour) {
        // Right and bottom are exclusive: the last outline pixel is at right - 1, bottom - 1, and
        // the pixel at right, bottom already belongs to the window.
        EXPECT_EQ(image().pixelColor(r.left, r.top), QColor(Qt::black));
        EXPECT_EQ(image().pixelColor(r.right - 1, r.bottom - 1), QColor(Qt::black));
        EXPECT_EQ(image().pixelColor(r.left + 1, r.top + 1), colour);
        EXPECT_EQ(image().pixelColor((r.left + r.right) / 2, (r.top + r.bottom) / 2), colour);
        EXPECT_EQ(image().pixelColor(r.right - 2, r.bottom - 2), colour);
        EXPECT_EQ(image().pixelColor(r.right, r.bottom), QColor(Qt::white)) << "past the outline";
    }
    // Marks a spot of the image so that a later redraw of it shows.
    void Scribble(int x, int y) { QPainter(&image()).fillRect(x, y, 3, 3, QColor(1, 2, 3)); }
    // Looks at the centre of the 3 by 3 mark. The test relies on the window not drawing this
    // near-black colour at that spot itself.
    bool Scribbled(int x, int y) { return image().pixelColor(x + 1, y + 1) == QColor(1, 2, 3); }

    // Asks the style where a part of the bar lies, in the bar's own coordinates. The option is
    // filled by hand because QScrollBar's initStyleOption is protected. The result holds for the
    // current value only: once the thumb moves, the shaft areas on both sides of it change too.
    QRect SubControl(std::size_t slot, QStyle::SubControl which) {
        QScrollBar *b = bar(slot);
        QStyleOptionSlider option;
        option.initFrom(b);
        option.orientation = b->orientation();
        option.minimum = b->minimum();
        option.maximum = b->maximum();
        option.sliderPosition = b->sliderPosition();
        option.sliderValue = b->value();
        option.singleStep = b->singleStep();
        option.pageStep = b->pageStep();
        option.upsideDown = false;
        option.subControls = QStyle::SC_All;
        return b->style()->subControlRect(QStyle::CC_ScrollBar, &option, which, b);
    }
    void Click(std::size_t slot, QStyle::SubControl which) {
        // The position is worked out at the moment of the click, so successive page clicks follow
        // the thumb. Press and release both happen here; tests that need the state in between send
        // them separately.
        QTest::mouseClick(bar(slot), Qt::LeftButton, {}, SubControl(slot, which).center());
        QApplication::processEvents();
    }

    std::unique_ptr<ParamWindow> window_;
};

TEST_F(EditorWindow, DefaultSwirlmapBlockOpensWithItsNumbersAndSwatches) {
    const Block block("SWIRLMAP", {1, 0, 0, 0, 1, 0, 0, 0, 1});
    Open(tripick, std::to_string(block.handle()));
    // Block values run from 0 to 1 and components from 0 to 255, so 1 becomes 255. The order is
    // red, green, blue for one colour after another.
    const int expected[] = {255, 0, 0, 0, 255, 0, 0, 0, 255};
    for (std::size_t k = 0; k < 9; ++k) {
        EXPECT_EQ(window_->components()[k], expected[k]);
        EXPECT_EQ(bar(k)->value(), expected[k]);
        EXPECT_EQ(bar(k)->minimum(), 0);
        EXPECT_EQ(bar(k)->maximum(), 255);
        ExpectNumber(tripick, k, expected[k]);
    }
    ExpectSwatch(tripick.groups[0].swatch, Qt::red);
    ExpectSwatch(tripick.groups[1].swatch, Qt::green);
    ExpectSwatch(tripick.groups[2].swatch, Qt::blue);
    // Captions are compared as pixels as well: five characters make a strip 30 pixels wide.
    EXPECT_EQ(image().copy(10, 140, 5 * kCellWidth, kCellHeight), ExpectedText("Green"));
    EXPECT_EQ(image().copy(230, 175, 4 * kCellWidth, kCellHeight), ExpectedText("Blue"));
    EXPECT_EQ(client()->windowTitle(), "Dozidadad Parameter");
    // Controls at their client coordinates.
    EXPECT_EQ(bar(7)->geometry(), QRect(230, 155, 100, 15));
    EXPECT_EQ(dz::win::QtPushButton(window_->ok_button())->geometry(), QRect(350, 30, 40, 20));
    EXPECT_EQ(dz::win::QtPushButton(window_->cancel_button())->geometry(), QRect(340, 80, 50, 20));
}

TEST_F(EditorWindow, DefaultChequerBlockAndAHalfRedColour) {
    const Block block("CHEQUER", {1, 0, 0.5f, 0, 0, 0});
    Open(duopick, std::to_string(block.handle()));
    ExpectNumber(duopick, 0, 255);
    ExpectNumber(duopick, 1, 0);
    // 0.5 × 255 is 127.5, which has to round up to 128; truncation would show 127.
    ExpectNumber(duopick, 2, 128);
    ExpectSwatch(duopick.groups[0].swatch, QColor(255, 0, 128));
    ExpectSwatch(duopick.groups[1].swatch, Qt::black);
    EXPECT_EQ(image().copy(160, 5, 3 * kCellWidth, kCellHeight), ExpectedText("Red"));
}

TEST_F(EditorWindow, ArrowAtTheEndStaysAndStillRedraws) {
    const Block block("SWIRLMAP", {1, 0, 0, 0, 1, 0, 0, 0, 1});
    Open(tripick, std::to_string(block.handle()));
    const Point at = tripick.groups[0].component_slots[0].value_origin;
    // Offset 20 falls in the fourth character, which spans pixels 18 to 23 and holds the last
    // digit of 255.
    Scribble(at.x + 20, at.y);
    // The value cannot rise above 255, so the bar has no change of value to report. The mark
    // vanishes only if the window also reacts to the arrow action itself.
    Click(0, QStyle::SC_ScrollBarAddLine);
    EXPECT_EQ(window_->components()[0], 255);
    EXPECT_FALSE(Scribbled(at.x + 20, at.y)) << "the handler did not run at 255";
    ExpectNumber(tripick, 0, 255);
    Click(0, QStyle::SC_ScrollBarAddPage);  // the shaft right of a thumb at the end: none
    EXPECT_EQ(window_->components()[0], 255);
    Click(0, QStyle::SC_ScrollBarSubLine);
    EXPECT_EQ(window_->components()[0], 254);
    ExpectNumber(tripick, 0, 254);
}

TEST_F(EditorWindow, ShaftClickFromFiveGivesZeroAndErasesTheOldDigits) {
    // 5 / 255 converts back to exactly 5, which is less than one page step, so the shaft click
    // below has to clamp.
    const Block block("CHEQUER", {5 / 255.0f, 1, 1, 0, 0, 0});
    Open(duopick, std::to_string(block.handle()));
    ASSERT_EQ(window_->components()[0], 5);
    // A page is 10 steps: 5 - 10 would be -5, and the bar stops at 0.
    Click(0, QStyle::SC_ScrollBarSubPage);
    EXPECT_EQ(window_->components()[0], 0);
    ExpectNumber(duopick, 0, 0);
    ExpectSwatch(duopick.groups[0].swatch, QColor(0, 255, 255));
    // 255 to 7 with the arrow keys: the three digits are fully replaced by "   7".
    bar(1)->setFocus();
    // 255 - 248 = 7. No events are processed before the number is checked, so the redraw has to
    // happen while the key is being handled.
    for (int i = 0; i < 248; ++i) QTest::keyClick(bar(1), Qt::Key_Left);
    EXPECT_EQ(window_->components()[1], 7);
    ExpectNumber(duopick, 1, 7);
    QTest::keyClick(bar(1), Qt::Key_End);
    EXPECT_EQ(window_->components()[1], 255);
    // Page Up moves towards the minimum here, by the same ten steps as a click on the shaft: 255
    // to 245.
    QTest::keyClick(bar(1), Qt::Key_PageUp);
    EXPECT_EQ(window_->components()[1], 245);
    QTest::keyClick(bar(1), Qt::Key_Home);
    EXPECT_EQ(window_->components()[1], 0);
    ExpectNumber(duopick, 1, 0);
}

TEST_F(EditorWindow, EndOfScrollingRedrawsTheUnchangedNumber) {
    const Block block("SWIRLMAP", {1, 0, 0, 0, 1, 0, 0, 0, 1});
    Open(tripick, std::to_string(block.handle()));
    const QPoint arrow = SubControl(4, QStyle::SC_ScrollBarAddLine).center();
    // Press and release are kept apart so that the mark can be set between them. Slot 4 already
    // stands at 255, so neither event changes its value.
    QTest::mousePress(bar(4), Qt::LeftButton, {}, arrow);
    EXPECT_EQ(window_->components()[4], 255);
    const Point at = tripick.groups[1].component_slots[1].value_origin;
    // Set after the press has been dealt with, so only the release can wipe it out.
    Scribble(at.x + 20, at.y);
    QTest::mouseRelease(bar(4), Qt::LeftButton, {}, arrow);
    EXPECT_FALSE(Scribbled(at.x + 20, at.y)) << "no redraw at the end of scrolling";
    ExpectNumber(tripick, 4, 255);
}

TEST_F(EditorWindow, DraggingTheThumbUpdatesOnEveryMove) {
    const Block block("CHEQUER", {0, 0, 0, 0, 0, 0});
    Open(duopick, std::to_string(block.handle()));
    // Slot 3 is the red of the second colour, which is why the swatch is expected as (v, 0, 0)
    // during the drag.
    const QPoint start = SubControl(3, QStyle::SC_ScrollBarSlider).center();
    QTest::mousePress(bar(3), Qt::LeftButton, {}, start);
    std::set<int> seen;
    // Twenty moves of 4 pixels with the button held down. Number and swatch are checked after each
    // one, so an editor that updated only on release would fail at once.
    for (int dx = 4; dx <= 80; dx += 4) {
        QTest::mouseMove(bar(3), start + QPoint(dx, 0));
        QApplication::processEvents();
        const int v = window_->components()[3];
        seen.insert(v);
        // The stored component has to equal the position of the thumb during the drag, not just
        // the value after it.
        ASSERT_EQ(v, bar(3)->sliderPosition());
        ExpectNumber(duopick, 3, v);
        ExpectSwatch(duopick.groups[1].swatch, QColor(v, 0, 0));
    }
    QTest::mouseRelease(bar(3), Qt::LeftButton, {}, start + QPoint(80, 0));
    // Fifteen distinct values out of twenty moves leaves room for neighbouring positions that give
    // the same value, yet rules out an editor that jumps only now and then.
    EXPECT_GE(seen.size(), 15u) << "the number did not follow the thumb";
    EXPECT_GT(window_->components()[3], 200);
}

TEST_F(EditorWindow, AScrollRedrawsOnlyItsNumberAndItsSwatch) {
    // 0.8 × 255 is 204, one step below the 205 expected after the click. For 0.7f and 0.9f the
    // precision matters: a product rounded to float would be exactly 178.5 and 229.5 and round up
    // to 179 and 230, so the swatch check also demands a wider calculation.
    const Block block("SWIRLMAP", {0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f, 0.7f, 0.8f, 0.9f});
    Open(tripick, std::to_string(block.handle()));
    // Marks in every number cell and swatch.
    for (std::size_t k = 0; k < 9; ++k) {
        const Point at = tripick.groups[k / 3].component_slots[k % 3].value_origin;
        // Offset 30 lies in the sixth character, among the trailing blanks, so a redraw that
        // covered just the digits would leave the mark standing.
        Scribble(at.x + 30, at.y + 4);
    }
    for (const ColourGroup &g : tripick.groups) Scribble(g.swatch.left + 5, g.swatch.top + 5);
    Click(7, QStyle::SC_ScrollBarAddLine);  // control 18: component 7, green of colour 3
    EXPECT_EQ(window_->components()[7], 205);
    ExpectNumber(tripick, 7, 205);
    // 0.7f × 255 and 0.9f × 255 lie just below their halves.
    ExpectSwatch(tripick.groups[2].swatch, QColor(178, 205, 229));
    for (std::size_t k = 0; k < 9; ++k) {
        const Point at = tripick.groups[k / 3].component_slots[k % 3].value_origin;
        // Marks must survive in eight cells and disappear in cell 7: a repaint of the whole window
        // fails this just as a missing redraw does.
        EXPECT_EQ(Scribbled(at.x + 30, at.y + 4), k != 7) << "number of slot " << k;
    }
    EXPECT_TRUE(Scribbled(tripick.groups[0].swatch.left + 5, tripick.groups[0].swatch.top + 5));
    EXPECT_TRUE(Scribbled(tripick.groups[1].swatch.left + 5, tripick.groups[1].swatch.top + 5));
    EXPECT_FALSE(Scribbled(tripick.groups[2].swatch.left + 5, tripick.groups[2].swatch.top + 5));
}

TEST_F(EditorWindow, OkWritesEveryComponentRoundedToAStep) {
    // Components the user never touches are rounded too: 0.3 × 255 is 76.5, shown as 77 and
    // written back as 77 / 255, about 0.30196. Likewise 0.1 becomes 26 / 255 and 0.75 becomes 191
    // / 255.
    const Block block("SWIRLMAP", {0.3f, 0.5f, 0, 1, 0.2f, 0.1f, 0.75f, 0, 0});
    Open(tripick, std::to_string(block.handle()));
    Click(8, QStyle::SC_ScrollBarAddLine);  // control 19: block value 8
    QTest::mouseClick(dz::win::QtPushButton(window_->ok_button()), Qt::LeftButton);
    EXPECT_TRUE(window_->destroyed());
    EXPECT_TRUE(window_->failure().empty());
    const float expected[] = {0.30196080f, 0.50196081f,  0, 1,         51 / 255.0f,
                              26 / 255.0f, 191 / 255.0f, 0, 1 / 255.0f};
    const auto bytes = block.Words();
    // Compared as bit patterns, without a tolerance, so the float written has to be exactly the
    // nearest one to the step.
    for (int k = 0; k < 9; ++k) EXPECT_EQ(bytes[k], Bits(expected[k])) << "value " << k;
    // The host's next call sees it: (1, 0, 0.317) is a colour-3 point.
    float rgb[3];
    // The window is already destroyed, so the plugin can learn the new blue only from the block
    // itself.
    LoadPlugin("SWIRLMAP").getmapcolor(block.handle(), 1, 0, 0.317f, &rgb[0], &rgb[1], &rgb[2]);
    EXPECT_EQ(Bits(rgb[2]), Bits(1 / 255.0f));
}

TEST_F(EditorWindow, DuopickWritesOnlyItsSixValues) {
    // Nine values under an editor for six. The last three are not whole steps: 0.3, for instance,
    // would come back as 77 / 255 if it were written, so the bit comparison below would notice.
    const Block block("SWIRLMAP", {0, 0, 0, 0, 0, 0, 0.25f, 0.5f, 0.3f});
    Open(duopick, std::to_string(block.handle()));
    Click(3, QStyle::SC_ScrollBarAddPage);  // control 14: red of colour 2
    QTest::mouseClick(dz::win::QtPushButton(window_->ok_button()), Qt::LeftButton);
    const auto bytes = block.Words();
    // One page up from 0 gives component 10.
    EXPECT_EQ(bytes[3], Bits(10 / 255.0f));
    EXPECT_EQ(bytes[6], Bits(0.25f));
    EXPECT_EQ(bytes[7], Bits(0.5f));
    EXPECT_EQ(bytes[8], Bits(0.3f)) << "a value past the editor's six was rewritten";
}

TEST_F(EditorWindow, CancelAndCloseLeaveEveryByte) {
    for (const bool cancel : {true, false}) {
        SCOPED_TRACE(cancel ? "Cancel" : "close request");
        // 2.0 and -1.0 are shown clamped to 255 and 0, and writing those back would change the
        // block. Finding the same bits afterwards therefore shows that nothing was written.
        const Block block("SWIRLMAP", {0.3f, 0.5f, 0.1f, 2.0f, -1.0f, 0.7f, 0, 0, 1});
        const auto before = block.Words();
        Open(tripick, std::to_string(block.handle()));
        EXPECT_EQ(window_->components()[3], 255) << "2.0 is shown clamped";
        EXPECT_EQ(window_->components()[4], 0) << "-1.0 is shown clamped";
        // Makes an edit, 77 to 87, so that there is something to discard.
        Click(0, QStyle::SC_ScrollBarAddPage);
        if (cancel) {
            QTest::mouseClick(dz::win::QtPushButton(window_->cancel_button()), Qt::LeftButton);
        } else {
            client()->close();
        }
        QApplication::processEvents();
        EXPECT_TRUE(window_->destroyed());
        EXPECT_TRUE(window_->failure().empty());
        EXPECT_EQ(block.Words(), before);
        // The block belongs to this pass of the loop and the window to the fixture; the reset
        // keeps the window from outliving the block it was opened on.
        window_.reset();
    }
}

TEST_F(EditorWindow, WithoutAHandleItWorksAndOkWritesNothing) {
    // Both tails lead to handle 0 without a failure, unlike the tail "0", which is refused further
    // down.
    for (const char *tail : {"", "12a4"}) {
        Open(tripick, tail);
        EXPECT_EQ(window_->handle(), 0);
        for (std::size_t k = 0; k < 9; ++k) ExpectNumber(tripick, k, 0);
        Click(2, QStyle::SC_ScrollBarAddLine);
        // Editing works as usual although there is no block to write to; Ok then has to close
        // without reporting a failure.
        EXPECT_EQ(window_->components()[2], 1);
        QTest::mouseClick(dz::win::QtPushButton(window_->ok_button()), Qt::LeftButton);
        EXPECT_TRUE(window_->destroyed());
        EXPECT_TRUE(window_->failure().empty());
        window_.reset();
    }
}

// No dialog keyboard navigation: Tab, Enter and Escape neither move, press nor close.
TEST_F(EditorWindow, TabEnterAndEscapeMeanNothing) {
    const Block block("CHEQUER", {1, 1, 1, 0, 0, 0});
    const auto before = block.Words();
    Open(duopick, block.number());
    QPushButton *ok = dz::win::QtPushButton(window_->ok_button());
    ok->setFocus();
    for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Escape, Qt::Key_Tab}) {
        // Sent to the button and then to the client widget, because default-button and escape
        // handling could sit at either level.
        QTest::keyClick(ok, key);
        QTest::keyClick(client(), key);
    }
    QApplication::processEvents();
    EXPECT_FALSE(window_->destroyed());
    EXPECT_TRUE(ok->hasFocus()) << "Tab moved the focus";
    EXPECT_EQ(block.Words(), before);
    // Also proves the earlier result means something: the button does react to keys, so the ones
    // before were ignored rather than lost.
    QTest::keyClick(ok, Qt::Key_Space);  // a focused button is pressed with the space bar
    EXPECT_TRUE(window_->destroyed());
}

TEST_F(EditorWindow, OkRefusesWhenTheBlockIsGoneOrReplaced) {
    Block block("CHEQUER", {1, 1, 1, 0, 0, 0});
    const HGLOBAL h = block.handle();
    Open(duopick, std::to_string(h));
    // Freed while the window is open, after its values have been read, so Ok is the first step
    // that can notice.
    block.Free();
    QTest::mouseClick(dz::win::QtPushButton(window_->ok_button()), Qt::LeftButton);
    EXPECT_TRUE(window_->destroyed());
    EXPECT_NE(window_->failure().find("is gone"), std::string::npos) << window_->failure();

    // The number names a newer block by the time Ok is pressed: that one is left alone.
    Block first("CHEQUER", {1, 1, 1, 0, 0, 0});
    const HGLOBAL number = first.handle();
    Open(duopick, std::to_string(number));
    first.Free();
    // Makes the next allocation reuse the freed number, so the window's handle is valid again but
    // names a different block.
    dz::globalmem::SetNextHandle(number);
    // 24 bytes are six 4-byte floats, enough for this editor, so size alone gives no reason to
    // refuse it.
    const HGLOBAL newer = GlobalAlloc(GMEM_MOVEABLE | GMEM_DDESHARE, 24);
    // With any other number the case would merely repeat the freed-block case above.
    ASSERT_EQ(newer, number);
    QTest::mouseClick(dz::win::QtPushButton(window_->ok_button()), Qt::LeftButton);
    EXPECT_NE(window_->failure().find("is gone"), std::string::npos) << window_->failure();
    std::uint32_t words[6];
    ASSERT_TRUE(GlobalRead(newer, 0, words, sizeof words));
    // The window still holds 255 three times, which would be written as 1.0 with non-zero bits;
    // six zero words therefore mean no write took place.
    for (const std::uint32_t w : words) EXPECT_EQ(w, 0u) << "the newer block was written";
    // This block has no Block object to own it, so the test frees it; GlobalFree returns null on
    // success.
    EXPECT_EQ(GlobalFree(newer), 0);
}

// Another process holds the block for writing past the editor's patience: Ok says the block is
// busy, not that there is none, and nothing is written.
TEST_F(EditorWindow, OkSaysBusyWhileAnotherWriterHoldsTheBlock) {
    const Block block("CHEQUER", {1, 1, 1, 0, 0, 0});
    const auto before = block.Words();
    Open(duopick, block.number());
    testing_support::ChildProcess writer({DZ_TEST_BIN_DIR "/block_writer", "lock", block.number()});
    // Waits until the child reports that it has the lock. Clicking sooner would be a race, and Ok
    // might get to the block first.
    ASSERT_EQ(writer.ReadLine(), "locked");
    QTest::mouseClick(dz::win::QtPushButton(window_->ok_button()), Qt::LeftButton);
    EXPECT_TRUE(window_->destroyed());
    EXPECT_NE(window_->failure().find("is busy or damaged"), std::string::npos)
        << window_->failure();
    writer.CloseInput();
    // The child has ended before the block is read again, so the comparison neither meets its lock
    // nor misses a late write.
    EXPECT_EQ(writer.Wait(), 0);
    EXPECT_EQ(block.Words(), before);
}

// What assistive tools are told: each bar by its colour and component, with its value and
// range; the buttons by their texts; the window as a window, by its caption.
TEST_F(EditorWindow, AssistiveToolsSeeNamedBarsWithTheirValuesInAWindow) {
    const Block block("SWIRLMAP", {1, 0, 0, 0, 1, 0, 0, 0, 0.5f});
    Open(tripick, block.number());
    const char *const names[] = {"Colour 1 red", "Colour 1 green", "Colour 1 blue",
                                 "Colour 2 red", "Colour 2 green", "Colour 2 blue",
                                 "Colour 3 red", "Colour 3 green", "Colour 3 blue"};
    const int values[] = {255, 0, 0, 0, 255, 0, 0, 0, 128};
    for (std::size_t k = 0; k < 9; ++k) {
        SCOPED_TRACE(names[k]);
        QAccessibleInterface *a = QAccessible::queryAccessibleInterface(bar(k));
        ASSERT_NE(a, nullptr);
        EXPECT_EQ(a->role(), QAccessible::ScrollBar);
        EXPECT_EQ(a->text(QAccessible::Name).toStdString(), names[k]);
        QAccessibleValueInterface *value = a->valueInterface();
        ASSERT_NE(value, nullptr);
        EXPECT_EQ(value->currentValue().toInt(), values[k]);
        EXPECT_EQ(value->minimumValue().toInt(), 0);
        EXPECT_EQ(value->maximumValue().toInt(), 255);
    }
    // Moves the last bar from 128 to 129 and asks again, so a value remembered from the first
    // query would show up.
    Click(8, QStyle::SC_ScrollBarAddLine);
    EXPECT_EQ(
        QAccessible::queryAccessibleInterface(bar(8))->valueInterface()->currentValue().toInt(),
        129);
    // The pairs hold the addresses of the window's own button members, so the buttons are reached
    // without copying them.
    for (auto [button, text] :
         {std::pair{&window_->ok_button(), "Ok"}, std::pair{&window_->cancel_button(), "Cancel"}}) {
        QAccessibleInterface *a =
            QAccessible::queryAccessibleInterface(dz::win::QtPushButton(*button));
        EXPECT_EQ(a->role(), QAccessible::Button);
        EXPECT_EQ(a->text(QAccessible::Name).toStdString(), text);
    }
    // The top-level widget around the client area carries the window role and the caption, so the
    // query goes to window().
    QAccessibleInterface *w = QAccessible::queryAccessibleInterface(client()->window());
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->role(), QAccessible::Window);
    EXPECT_EQ(w->text(QAccessible::Name).toStdString(), "Dozidadad Parameter");
}

// The bar with the keyboard focus is marked inside its thumb, and only there; the mark goes
// with the focus.
TEST_F(EditorWindow, TheFocusedBarIsMarkedInsideItsThumbOnly) {
    // A value of 0.5 puts the thumb near the middle, with shaft on both sides of it where a stray
    // mark would show.
    const Block block("CHEQUER", {0.5f, 0, 0, 0, 0, 0});
    Open(duopick, block.number());
    bar(1)->setFocus();  // the first bar has the focus when the window opens
    QApplication::processEvents();
    const QImage unfocused = bar(0)->grab().toImage();
    bar(0)->setFocus();
    QApplication::processEvents();
    ASSERT_TRUE(bar(0)->hasFocus());
    const QImage focused = bar(0)->grab().toImage();
    // Bar coordinates, the same as those of the grabbed image as long as the pixel ratio is 1.
    const QRect thumb = SubControl(0, QStyle::SC_ScrollBarSlider);
    int marked = 0;
    for (int y = 0; y < focused.height(); ++y) {
        for (int x = 0; x < focused.width(); ++x) {
            // The value is the same in both grabs, so a differing pixel can come only from the
            // change of focus.
            if (focused.pixel(x, y) == unfocused.pixel(x, y)) continue;
            ++marked;
            EXPECT_TRUE(thumb.contains(x, y)) << "changed outside the thumb at " << x << ", " << y;
        }
    }
    EXPECT_GT(marked, 10) << "nothing shows the focus";
    bar(1)->setFocus();
    QApplication::processEvents();
    EXPECT_TRUE(bar(0)->grab().toImage() == unfocused) << "the mark stayed after the focus left";
}

// WCAG's contrast ratio of two sRGB colours.
double Contrast(QColor a, QColor b) {
    const auto luminance = [](QColor c) {
        double l = 0;
        const double weights[] = {0.2126, 0.7152, 0.0722};
        const double channels[] = {c.redF(), c.greenF(), c.blueF()};
        // Turns each channel into linear light before weighting it: small values are divided,
        // larger ones follow the power curve, so 0.5 counts as about 0.21.
        for (int i = 0; i < 3; ++i)
            l += weights[i] * (channels[i] <= 0.04045
                                   ? channels[i] / 12.92
                                   : std::pow((channels[i] + 0.055) / 1.055, 2.4));
        return l;
    };
    const double la = luminance(a), lb = luminance(b);
    // Taking the larger over the smaller makes the order of the arguments irrelevant, and the
    // added 0.05 keeps the divisor above zero. White against black gives 1.05 / 0.05 = 21.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The thumb stands out from the groove by 3:1 or more as it is, under the pointer and while it
// is dragged, and each of these shows.
TEST_F(EditorWindow, TheThumbStandsOutFromTheGrooveUnderThePointerAndWhileDragged) {
    const Block block("CHEQUER", {0, 0, 0, 0, 0, 0});
    Open(duopick, block.number());
    const QPoint thumb = SubControl(1, QStyle::SC_ScrollBarSlider).center();
    // At value 0 the thumb stands at the left end, so the groove is visible only on the side of
    // the higher values.
    const QPoint groove = SubControl(1, QStyle::SC_ScrollBarAddPage).center();
    // Both colours come from one grab, taken after pending repaints, so they belong to the same
    // state of the bar.
    const auto shown = [&] {
        QApplication::processEvents();
        const QImage image = bar(1)->grab().toImage();
        return std::pair{image.pixelColor(thumb), image.pixelColor(groove)};
    };
    const auto [plain, plain_groove] = shown();
    // The order counts: the plain colours are taken before the pointer arrives, and the press
    // comes at the same spot, so the thumb stays where the two sample points expect it.
    QTest::mouseMove(bar(1), thumb);
    const auto [pointed, pointed_groove] = shown();
    QTest::mousePress(bar(1), Qt::LeftButton, {}, thumb);
    const auto [dragged, dragged_groove] = shown();
    QTest::mouseRelease(bar(1), Qt::LeftButton, {}, thumb);
    EXPECT_GE(Contrast(plain, plain_groove), 3.0) << plain.name().toStdString();
    EXPECT_GE(Contrast(pointed, pointed_groove), 3.0) << pointed.name().toStdString();
    EXPECT_GE(Contrast(dragged, dragged_groove), 3.0) << dragged.name().toStdString();
    EXPECT_NE(pointed, plain) << "the thumb does not show the pointer";
    EXPECT_NE(dragged, pointed) << "the thumb does not show the drag";
}

// The texts' font is the bold DejaVu Sans Mono at every pixel ratio, with no other face
// standing in for it at some size.
TEST(WindowFont, IsDejaVuSansMonoBoldAtEveryScale) {
    for (const double scale : {1.0, 1.25, 1.5, 2.0, 3.0}) {
        SCOPED_TRACE(scale);
        // QFontInfo describes the font actually found, whereas a QFont would just repeat what was
        // asked for, even when another face had been substituted.
        const QFontInfo resolved(dz::win::WindowFont(scale));
        EXPECT_EQ(resolved.family().toStdString(), "DejaVu Sans Mono");
        EXPECT_EQ(resolved.weight(), QFont::Bold);
        EXPECT_EQ(resolved.styleName().toStdString(), "Bold");
        // The size is cut down, not rounded: a scale of 1.25 gives 12.5 and so 12 pixels.
        EXPECT_EQ(resolved.pixelSize(), static_cast<int>(10 * scale));
    }
}

TEST_F(EditorWindow, SetUpRefusesWhatItCannotEdit) {
    const Block small("CHEQUER", {1, 1, 1, 0, 0, 0});
    const auto before = small.Words();
    // One refused tail and a fragment its failure message has to contain.
    struct Case {
        std::string tail;
        const char *says;
    };
    const Case cases[] = {
        {std::to_string(small.handle()), "too small"},  // TRIPICK needs nine values
        {"-1", "outside 0 .. 65535"},
        {"99999", "outside 0 .. 65535"},
        {"0", "no parameter block 0"},
        {"$", "no parameter block 0"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.tail);
        // A local window, so each case starts afresh. The result of Create is left aside, since
        // the reason for a refusal is read from failure().
        ParamWindow window(tripick, c.tail);
        window.Create();
        EXPECT_NE(window.failure().find(c.says), std::string::npos) << window.failure();
    }
    EXPECT_EQ(small.Words(), before);
}

}  // namespace

// GoogleTest takes its own options out of argv first, so the application object below does not see
// them.
int main(int argc, char **argv) {
    ::testing::InitGoogleTest(&argc, argv);
    // QApplication picks its platform when it is constructed, so the variable has to be set before
    // that; without it the tests would need a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // Comes before any window or expected text is drawn, so that both are produced under the same
    // look.
    dz::win::UseFixedLook();
    return RUN_ALL_TESTS();
}
