// A block's colours as one line that maphost edit prints and maphost render and block take back
// as they are: "colours=#ff0000,#00ff00,0.1/0.2/0.3". A colour whose three components are each
// exactly k / 255 as a float (what the editors write) is #rrggbb; any other is R/G/B, each
// component the shortest decimal that reads back as the same float ("0.1", "-0", "1e-07",
// "inf"), a NaN "nan" (the quiet NaN 0x7fc00000) or "nan(0xHHHHHHHH)" (its bits). Every float
// comes back bit for bit.
#ifndef DOZIDADAD_HOST_COLOURS_LINE_H
#define DOZIDADAD_HOST_COLOURS_LINE_H

#include <string>
#include <vector>

namespace maphost {

inline constexpr const char *kColoursLabel = "colours=";

// The line for `values`, three per colour (a last colour cut short is left out).
std::string ColoursLine(const std::vector<float> &values);
// True if the word is meant as such a line: it begins with the label.
bool IsColoursLine(const std::string &word);
// The values of a line, three per colour. Throws UsageError, naming the colour, for anything
// else.
std::vector<float> ParseColoursLine(const std::string &line);

}  // namespace maphost

#endif  // DOZIDADAD_HOST_COLOURS_LINE_H
