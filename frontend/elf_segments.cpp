// The ELF side of image_segments.h, through libelf: the program headers are
// read by the library, every offset and size in them is checked here.
#include "frontend/image_segments.h"

#include <gelf.h>
#include <libelf.h>

#include <memory>

namespace torv::frontend {

namespace {

struct ElfEnd {
    void operator()(Elf* elf) const { elf_end(elf); }
};
using ElfHandle = std::unique_ptr<Elf, ElfEnd>;

// The ELF magic: 0x7F 'E' 'L' 'F'.
bool hasElfMagic(std::span<const uint8_t> file)
{
    return file.size() >= 4 && file[0] == 0x7F && file[1] == 'E' && file[2] == 'L' && file[3] == 'F';
}

std::string libelfError()
{
    const char* text = elf_errmsg(-1);
    return text != nullptr ? text : "unknown libelf error";
}

// The file bytes of one loadable segment; false with `error` set when the
// segment's bytes do not lie inside the file or its address does not fit.
bool segmentOf(const GElf_Phdr& header, size_t index, std::span<const uint8_t> file, ImageSegment& segment,
               std::string& error)
{
    const std::string name = "program header " + std::to_string(index);
    if (header.p_offset > file.size() || header.p_filesz > file.size() - header.p_offset) {
        error = name + ": its bytes reach past the end of the file";
        return false;
    }
    if (header.p_filesz == 0) {
        return true; // memory only (.bss): nothing to load
    }
    if (header.p_paddr > UINT32_MAX) {
        error = name + ": its physical address does not fit 32 bits";
        return false;
    }
    segment.address = static_cast<uint32_t>(header.p_paddr);
    auto bytes = file.subspan(header.p_offset, header.p_filesz);
    segment.bytes.assign(bytes.begin(), bytes.end());
    return true;
}

} // namespace

SegmentRead elfSegments(std::span<const uint8_t> file)
{
    SegmentRead read;
    if (!hasElfMagic(file)) {
        read.error = "not an ELF file";
        return read;
    }
    if (elf_version(EV_CURRENT) == EV_NONE) {
        read.error = "libelf: " + libelfError();
        return read;
    }
    // libelf reads from memory it may change: a copy of the file.
    std::vector<char> copy(file.begin(), file.end());
    ElfHandle elf(elf_memory(copy.data(), copy.size()));
    if (!elf || elf_kind(elf.get()) != ELF_K_ELF) {
        read.error = "a damaged ELF file (" + libelfError() + ")";
        return read;
    }
    size_t count = 0;
    if (elf_getphdrnum(elf.get(), &count) != 0) {
        read.error = "a damaged ELF program header table (" + libelfError() + ")";
        return read;
    }
    std::vector<ImageSegment> segments;
    for (size_t i = 0; i < count; ++i) {
        GElf_Phdr header{};
        if (gelf_getphdr(elf.get(), static_cast<int>(i), &header) == nullptr) {
            read.error = "program header " + std::to_string(i) + " cannot be read (" + libelfError() + ")";
            return read;
        }
        if (header.p_type != PT_LOAD) {
            continue;
        }
        ImageSegment segment;
        if (!segmentOf(header, i, file, segment, read.error)) {
            return read;
        }
        segments.push_back(std::move(segment));
    }
    return checkedSegments(
        std::move(segments),
        "no loadable segment with file data (an object file, or one without program headers)");
}

} // namespace torv::frontend
