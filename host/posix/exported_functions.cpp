// Reads the dynamic symbol table (.dynsym) from the plug-in file's section headers: the table
// dlsym answers from, with every exported name, which dlopen alone does not list.
#include "exported_functions.h"

#include <elf.h>

#include <cstring>
#include <fstream>
#include <iterator>

namespace maphost {
namespace {

// One body serves both ELF classes, with the structures and the st_info readers as parameters. Any
// malformed part gives a reason and no names, even when some were already collected.
template <class Ehdr, class Shdr, class Sym, unsigned char (*Type)(unsigned char),
          unsigned char (*Bind)(unsigned char)>
ExportedFunctions FromImage(const std::string &image) {
    ExportedFunctions out;
    // Subtracts instead of adding, so that huge values from the file cannot wrap round. In a file
    // of 100 bytes, offset 60 with size 50 fails, as 50 > 40.
    const auto within = [&](std::uint64_t offset, std::uint64_t size) {
        return offset <= image.size() && size <= image.size() - offset;
    };
    Ehdr header;
    if (!within(0, sizeof header)) return {{}, "the file is shorter than an ELF header"};
    // Structures are copied out, since an offset in the file need not be aligned for them.
    std::memcpy(&header, image.data(), sizeof header);
    if (header.e_shentsize != sizeof(Shdr) ||
        !within(header.e_shoff, std::uint64_t{header.e_shnum} * sizeof(Shdr)))
        return {{}, "the ELF section table is missing or out of the file"};
    // The index must be below e_shnum: only that range was checked against the file.
    const auto section = [&](std::size_t i) {
        Shdr s;
        std::memcpy(&s, image.data() + header.e_shoff + i * sizeof s, sizeof s);
        return s;
    };
    for (std::size_t i = 0; i < header.e_shnum; ++i) {
        const Shdr table = section(i);
        if (table.sh_type != SHT_DYNSYM) continue;
        if (table.sh_link >= header.e_shnum || table.sh_entsize != sizeof(Sym) ||
            !within(table.sh_offset, table.sh_size))
            return {{}, "the ELF dynamic symbol table is malformed"};
        const Shdr strings = section(table.sh_link);
        if (!within(strings.sh_offset, strings.sh_size))
            return {{}, "the ELF dynamic string table is out of the file"};
        // Entry 0 of a symbol table is the reserved null symbol.
        for (std::size_t k = 1; k < table.sh_size / sizeof(Sym); ++k) {
            Sym symbol;
            std::memcpy(&symbol, image.data() + table.sh_offset + k * sizeof symbol, sizeof symbol);
            const unsigned type = Type(symbol.st_info), bind = Bind(symbol.st_info);
            // Keeps functions that are defined here and visible from outside; SHN_UNDEF marks
            // those the plug-in imports. The ELF64 visibility macro serves both classes, as
            // st_other has the same layout in each.
            if ((type != STT_FUNC && type != STT_GNU_IFUNC) ||
                (bind != STB_GLOBAL && bind != STB_WEAK) || symbol.st_shndx == SHN_UNDEF ||
                ELF64_ST_VISIBILITY(symbol.st_other) == STV_HIDDEN ||
                ELF64_ST_VISIBILITY(symbol.st_other) == STV_INTERNAL)
                continue;
            if (symbol.st_name >= strings.sh_size)
                return {{}, "a symbol's name is out of the file"};
            const char *name = image.data() + strings.sh_offset + symbol.st_name;
            // The length is bounded by the rest of the string table, in case the last name has no
            // terminator: at offset 90 of 100 bytes, at most 10 are read.
            out.names.emplace_back(name, strnlen(name, strings.sh_size - symbol.st_name));
        }
        return out;
    }
    return {{}, "the file has no ELF dynamic symbol table"};
}

// The ELF macros cannot be template arguments, so these four functions wrap them.
unsigned char Type32(unsigned char info) {
    return ELF32_ST_TYPE(info);
}
unsigned char Bind32(unsigned char info) {
    return ELF32_ST_BIND(info);
}
unsigned char Type64(unsigned char info) {
    return ELF64_ST_TYPE(info);
}
unsigned char Bind64(unsigned char info) {
    return ELF64_ST_BIND(info);
}

}  // namespace

ExportedFunctions ReadExportedFunctions(void *, const std::filesystem::path &file) {
    std::ifstream in(file, std::ios::binary);
    const std::string image{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    // A file that did not open stops here; an empty one goes on and is refused as not ELF.
    if (!in && !in.eof()) return {{}, "the file cannot be read"};
    // The length is checked first, so that the magic and the class byte can be read.
    if (image.size() < EI_NIDENT || std::memcmp(image.data(), ELFMAG, SELFMAG) != 0)
        return {{}, "the file is not an ELF file"};
    if (image[EI_CLASS] == ELFCLASS64)
        return FromImage<Elf64_Ehdr, Elf64_Shdr, Elf64_Sym, Type64, Bind64>(image);
    if (image[EI_CLASS] == ELFCLASS32)
        return FromImage<Elf32_Ehdr, Elf32_Shdr, Elf32_Sym, Type32, Bind32>(image);
    return {{}, "the ELF file is of an unknown class"};
}

}  // namespace maphost
