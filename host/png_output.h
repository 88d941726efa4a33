// RGBA images written as PNG files, whole or not at all.
#ifndef DOZIDADAD_HOST_PNG_OUTPUT_H
#define DOZIDADAD_HOST_PNG_OUTPUT_H

#include <cstddef>
#include <cstdint>
#include <string>

#include "image.h"
#include "png_encode.h"

namespace maphost {

// Where a PNG goes. "-" is standard output, refused at once when it is closed (see main) or a
// terminal. Any other name is looked at with its symbolic links followed:
// - an existing FIFO or character device is opened here and written directly, unless it is a
//   terminal;
// - a folder is refused;
// - a regular file, or none, is written under a temporary name beside it (beside the link's
//   target, for a link, so the link stays) and renamed over it once complete.
// The temporary file or the FIFO is opened when the object is made, so a target that cannot
// be written is refused before any work. The temporary file is removed if the object goes
// without Commit, and also when SIGINT, SIGTERM or SIGHUP end the program meanwhile.
// On Windows (win32/png_output.cpp) the same, with a character device or a pipe ("NUL",
// "\\.\pipe\NAME") for the FIFO or device, a ".png" name in any case, and Ctrl+C, Ctrl+Break
// and a closed console for the signals. Text names are UTF-8.
class PngOutput {
  public:
    explicit PngOutput(const std::string &target);  // throws HostError
    ~PngOutput();
    PngOutput(const PngOutput &) = delete;
    PngOutput &operator=(const PngOutput &) = delete;

    // True for "-", and for a FIFO or device that is the file standard output is.
    bool to_standard_output() const {
        return kind_ == Kind::kStandardOutput || shared_with_output_;
    }
    // Encodes the image and puts it in place, telling `rows_encoded` as the rows go; throws
    // HostError.
    void Commit(const Image &image, const RowsEncoded &rows_encoded = nullptr);

  private:
    // "cannot write <the target>: <why>"
    [[noreturn]] void Refuse(const std::string &why) const;

    // The system's half (posix/png_output.cpp, win32/png_output.cpp).
    // The target "-": standard output, refused when it is closed or a terminal.
    void UseStandardOutput();
    // Writes all of a run of bytes to the file: "" or why not.
    std::string WriteOut(const std::uint8_t *bytes, std::size_t size) const;
    void CloseFile();
    // The temporary file, complete, renamed over place_: "" or why not.
    std::string PutInPlace();
    // Once it is in place: no signal or control event removes the file any more.
    void EndTemporary();

    enum class Kind { kStandardOutput, kDirect, kReplace };
    Kind kind_ = Kind::kStandardOutput;
    std::string target_;     // as the user named it
    std::string place_;      // the file replaced: the target with its links followed
    std::string temporary_;  // beside place_, while it is pending
    // The file written: a descriptor (Linux) or a HANDLE (Windows); -1, which is also
    // INVALID_HANDLE_VALUE, for none.
    std::intptr_t file_ = -1;
    bool shared_with_output_ = false;
};

// True if the name may be given to PngOutput: "-", a name ending in ".png", or an existing FIFO
// or character device (its links followed), which is written whatever its name.
bool IsPngName(const std::string &name);

}  // namespace maphost

#endif  // DOZIDADAD_HOST_PNG_OUTPUT_H
