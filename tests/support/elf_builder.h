// Small ELF executables built byte by byte, so that a test can give a
// reader exactly the headers it wants, damaged ones included.
#pragma once

#include <elf.h>

#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace torv::test {

struct ElfPiece {
    uint32_t type = PT_LOAD;
    uint64_t paddr = 0;
    uint64_t vaddr = 0;
    std::vector<uint8_t> bytes;
    uint64_t memExtra = 0; // memory beyond the file bytes (.bss)
    // When set, written into the header instead of the true values.
    std::optional<uint64_t> offset;
    std::optional<uint64_t> fileSize;
};

// An executable of the given class (ELFCLASS32 or ELFCLASS64), little
// endian, with one program header per piece and the pieces' bytes after the
// headers.
inline std::string elfFile(const std::vector<ElfPiece>& pieces, unsigned char elfClass = ELFCLASS32)
{
    const bool wide = elfClass == ELFCLASS64;
    const size_t headerSize = wide ? sizeof(Elf64_Ehdr) : sizeof(Elf32_Ehdr);
    const size_t entrySize = wide ? sizeof(Elf64_Phdr) : sizeof(Elf32_Phdr);
    std::string file(headerSize + entrySize * pieces.size(), '\0');
    auto put = [&file](size_t at, const void* data, size_t size) {
        std::memcpy(file.data() + at, data, size);
    };
    unsigned char ident[EI_NIDENT] = {ELFMAG0, ELFMAG1, ELFMAG2, ELFMAG3, elfClass, ELFDATA2LSB, EV_CURRENT};
    std::vector<uint64_t> offsets;
    for (const ElfPiece& piece : pieces) {
        offsets.push_back(file.size());
        file.append(piece.bytes.begin(), piece.bytes.end());
    }
    if (wide) {
        Elf64_Ehdr header{};
        std::memcpy(header.e_ident, ident, EI_NIDENT);
        header.e_type = ET_EXEC;
        header.e_machine = EM_X86_64;
        header.e_version = EV_CURRENT;
        header.e_phoff = pieces.empty() ? 0 : headerSize;
        header.e_ehsize = static_cast<uint16_t>(headerSize);
        header.e_phentsize = static_cast<uint16_t>(entrySize);
        header.e_phnum = static_cast<uint16_t>(pieces.size());
        put(0, &header, sizeof header);
    } else {
        Elf32_Ehdr header{};
        std::memcpy(header.e_ident, ident, EI_NIDENT);
        header.e_type = ET_EXEC;
        header.e_machine = EM_386;
        header.e_version = EV_CURRENT;
        header.e_phoff = pieces.empty() ? 0 : static_cast<uint32_t>(headerSize);
        header.e_ehsize = static_cast<uint16_t>(headerSize);
        header.e_phentsize = static_cast<uint16_t>(entrySize);
        header.e_phnum = static_cast<uint16_t>(pieces.size());
        put(0, &header, sizeof header);
    }
    for (size_t i = 0; i < pieces.size(); ++i) {
        const ElfPiece& piece = pieces[i];
        uint64_t offset = piece.offset.value_or(offsets[i]);
        uint64_t size = piece.fileSize.value_or(piece.bytes.size());
        size_t at = headerSize + i * entrySize;
        if (wide) {
            Elf64_Phdr entry{piece.type, PF_R, offset, piece.vaddr, piece.paddr, size, size + piece.memExtra,
                             1};
            put(at, &entry, sizeof entry);
        } else {
            Elf32_Phdr entry{piece.type,
                             static_cast<uint32_t>(offset),
                             static_cast<uint32_t>(piece.vaddr),
                             static_cast<uint32_t>(piece.paddr),
                             static_cast<uint32_t>(size),
                             static_cast<uint32_t>(size + piece.memExtra),
                             PF_R,
                             1};
            put(at, &entry, sizeof entry);
        }
    }
    return file;
}

} // namespace torv::test
