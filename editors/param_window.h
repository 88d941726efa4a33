// ParamWindow: the colour editor's one window, laid out by an EditorLayout. It reads the block
// named on the command line once while it is created, follows every scroll action with the
// slot's number and its colour's swatch, and writes all components back on Ok.
#ifndef DOZIDADAD_EDITORS_PARAM_WINDOW_H
#define DOZIDADAD_EDITORS_PARAM_WINDOW_H

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "editor_layout.h"
#include "globalmem.h"
#include "window.h"

namespace dz::editors {

class ParamWindow : public win::MainWindow {
  public:
    ParamWindow(const EditorLayout &layout, std::string command_tail);

    const std::vector<std::uint8_t> &components() const { return components_; }
    HGLOBAL handle() const { return handle_; }
    win::ScrollBar &scroll_bar(std::size_t slot) { return *bars_[slot]; }
    win::PushButton &ok_button() { return *ok_; }
    win::PushButton &cancel_button() { return *cancel_; }

  protected:
    void SetupWindow() override;
    void Paint(win::HDC dc) override;

  private:
    const ComponentSlot &slot(std::size_t k) const;
    void DrawComponentValue(win::HDC dc, std::size_t k);
    void DrawSwatch(win::HDC dc, std::size_t group);
    void OnScroll(std::size_t k);
    void OnOk();
    void OnCancel();

    const EditorLayout &layout_;
    const std::string command_tail_;
    std::vector<std::unique_ptr<win::ScrollBar>> bars_;  // in slot order
    std::unique_ptr<win::PushButton> ok_, cancel_;
    std::vector<std::uint8_t> components_;
    HGLOBAL handle_ = 0;
    bool block_read_ = false;
    std::uint64_t block_serial_ = 0;
};

// The editor program: the application object with a ParamWindow for `layout`.
int RunParamEditor(const EditorLayout &layout, int argc, char **argv);

}  // namespace dz::editors

#endif  // DOZIDADAD_EDITORS_PARAM_WINDOW_H
