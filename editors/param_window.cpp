/*
 * Turns a layout table and a command tail into a working colour editor. The constructor builds a
 * bar for each slot and ties it to its place in the component array; set-up then fills that array
 * from the block, if a handle was given. From there the array is the one source for painting and
 * saving: a scroll changes one entry and redraws what depends on it, and Ok writes the array back.
 * Saving relies on the flag and serial that a successful load leaves behind.
 */
#include "param_window.h"

#include <cctype>
#include <cstdio>
#include <string>

#include "block_components.h"
#include "handle_argument.h"

namespace dz::editors {

namespace {

// "Colour 1 red": the colour group and the component, as assistive tools announce a bar.
std::string AccessibleNameOf(std::size_t group, const ComponentSlot &slot) {
    std::string component = slot.label;
    // The cast to unsigned char keeps tolower defined for bytes above 127, where char may be
    // negative.
    for (char &c : component) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return "Colour " + std::to_string(group + 1) + " " + component;
}

}  // namespace

// Only a reference to the layout is kept, so the table must outlive the window.
ParamWindow::ParamWindow(const EditorLayout &layout, std::string command_tail)
    : layout_(layout), command_tail_(std::move(command_tail)) {
    attributes.caption = layout.caption;
    attributes.style |= win::WS_POPUP | win::WS_CAPTION;
    attributes.width = layout.width;
    attributes.height = layout.height;
    for (std::size_t g = 0; g < layout.groups.size(); ++g) {
        for (const ComponentSlot &s : layout.groups[g].component_slots) {
            // Taken before the push, k is the new bar's index across all groups: in DUOPICK,
            // control 14 gets k = 3, the red of the second colour.
            const std::size_t k = bars_.size();
            bars_.push_back(std::make_unique<win::ScrollBar>(*this, s.control_id, s.bar_x, s.bar_y,
                                                             s.bar_width, s.bar_height, true));
            bars_.back()->SetName(AccessibleNameOf(g, s));
            OnNotify(s.control_id, [this, k](int) { OnScroll(k); });
        }
    }
    ok_ =
        std::make_unique<win::PushButton>(*this, layout.ok.control_id, layout.ok.text, layout.ok.x,
                                          layout.ok.y, layout.ok.width, layout.ok.height, false);
    cancel_ = std::make_unique<win::PushButton>(*this, layout.cancel.control_id, layout.cancel.text,
                                                layout.cancel.x, layout.cancel.y,
                                                layout.cancel.width, layout.cancel.height, false);
    OnNotify(layout.ok.control_id, [this](int) { OnOk(); });
    OnNotify(layout.cancel.control_id, [this](int) { OnCancel(); });
    // Until a block is read the components are 0.
    components_.assign(bars_.size(), 0);
}

// Undoes the flat numbering: k = 4 gives group 4 / 3 = 1 and slot 4 % 3 = 1, the green of the
// second colour.
const ComponentSlot &ParamWindow::slot(std::size_t k) const {
    return layout_.groups[k / kComponentsPerGroup].component_slots[k % kComponentsPerGroup];
}

// Without a readable number the components stay 0 and block_read_ stays false, so the editor still
// opens but Ok stores nothing.
void ParamWindow::SetupWindow() {
    for (auto &bar : bars_) bar->SetRange(0, 255, false);
    const std::optional<std::int32_t> number = ParseHandleArgument(command_tail_);
    if (number) {
        // Checked before the cast, so that -1 or 99999 is never taken for a handle; "$FFFF" gives
        // 65535 and passes.
        if (*number < 0 || *number > 65535) {
            Fail("the block handle " + std::to_string(*number) + " is outside 0 .. 65535");
            return;
        }
        handle_ = static_cast<HGLOBAL>(*number);
        const LoadResult loaded = LoadComponents(handle_, components_);
        if (loaded.status != BlockStatus::kDone) {
            Fail(DescribeBlockStatus(loaded.status, handle_, components_.size()));
            return;
        }
        block_read_ = true;
        block_serial_ = loaded.serial;
    }
    for (std::size_t k = 0; k < bars_.size(); ++k) bars_[k]->SetPosition(components_[k]);
}

void ParamWindow::Paint(win::HDC dc) {
    for (std::size_t k = 0; k < bars_.size(); ++k) {
        const ComponentSlot &s = slot(k);
        win::TextOut(dc, s.label_origin.x, s.label_origin.y, s.label,
                     static_cast<int>(std::char_traits<char>::length(s.label)));
        DrawComponentValue(dc, k);
    }
    for (std::size_t g = 0; g < layout_.groups.size(); ++g) DrawSwatch(dc, g);
}

void ParamWindow::DrawComponentValue(win::HDC dc, std::size_t k) {
    const Point at = slot(k).value_origin;
    // Blanks first, to cover the earlier number: OnScroll draws over it without clearing the
    // window.
    win::TextOut(dc, at.x, at.y, "        ", 8);
    char number[8];
    std::snprintf(number, sizeof number, "%4u", static_cast<unsigned>(components_[k]));
    // A component is at most 255, so "%4u" yields exactly four characters, 7 becoming three blanks
    // and a 7.
    win::TextOut(dc, at.x, at.y, number, 4);
}

void ParamWindow::DrawSwatch(win::HDC dc, std::size_t group) {
    const std::size_t first = group * kComponentsPerGroup;
    win::HBRUSH brush = win::CreateSolidBrush(
        win::RGB(components_[first], components_[first + 1], components_[first + 2]));
    win::HGDIOBJ previous = win::SelectObject(dc, brush);
    const Rect &r = layout_.groups[group].swatch;
    win::Rectangle(dc, r.left, r.top, r.right, r.bottom);
    // The old brush goes back first, because GDI must not delete an object still selected into a
    // device context.
    win::SelectObject(dc, previous);
    win::DeleteObject(brush);
}

void ParamWindow::OnScroll(std::size_t k) {
    // SetupWindow limits the bar to 0 .. 255, so the narrowing loses nothing. The array is updated
    // before drawing, as both draw calls read from it.
    components_[k] = static_cast<std::uint8_t>(bars_[k]->GetPosition());
    win::HDC dc = win::GetDC(*this);
    DrawComponentValue(dc, k);
    DrawSwatch(dc, k / kComponentsPerGroup);
    win::ReleaseDC(*this, dc);
}

// The window closes even when the store fails, after the failure has been reported.
void ParamWindow::OnOk() {
    if (block_read_) {
        const BlockStatus stored = StoreComponents(handle_, block_serial_, components_);
        if (stored != BlockStatus::kDone)
            Fail(DescribeBlockStatus(stored, handle_, components_.size()));
    }
    Destroy();
}

void ParamWindow::OnCancel() {
    Destroy();
}

int RunParamEditor(const EditorLayout &layout, int argc, char **argv) {
    // The tail as the program was given it, before Qt takes its own options out of argv.
    const std::string tail = CommandTail(argc, argv);
    win::Application application("ParamDialog", argc, argv);
    return application.Run([&] { return std::make_unique<ParamWindow>(layout, tail); });
}

}  // namespace dz::editors
