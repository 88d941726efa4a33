// PNG encoding on Windows: maphost's own encoder over zlib (png_encode_zlib.cpp), as mingw-w64
// has no libpng here.
#include "png_encode.h"

namespace maphost {

std::string EncodePng(const Image &image, const WriteBytes &write,
                      const RowsEncoded &rows_encoded) {
    return EncodePngWithZlib(image, write, rows_encoded);
}

}  // namespace maphost
