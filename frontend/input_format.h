// The formats of a load file: Intel HEX and S-record text, which the
// library reads itself, and raw binaries and ELF executables, which are
// turned into Intel HEX text first and then read the same way.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace torv::frontend {

enum class InputFormat { Auto, Hex, Binary, Elf };

struct InputSpec {
    InputFormat format = InputFormat::Auto;
    std::optional<uint32_t> offset; // where a raw binary starts; 0 when not given
};

// "auto", "hex" (Intel HEX or S-record), "bin", "elf".
[[nodiscard]] std::optional<InputFormat> inputFormatByName(std::string_view name);
[[nodiscard]] std::string_view inputFormatName(InputFormat format);

// "0x1000", "1000h" or "4096"; false when the text is none of these or does
// not fit 32 bits.
[[nodiscard]] bool parseAddress(std::string_view text, uint32_t& address);

// The format of the file at `path`: the given one, or for Auto the file's
// content (the ELF magic), else a raw binary when an offset is given, else
// Intel HEX / S-record.
[[nodiscard]] InputFormat resolveFormat(const std::string& path, const InputSpec& spec);

// A raw binary or ELF file as Intel HEX text in an anonymous in-memory file
// that carries the original's modification time. Closes the file when it
// goes.
class ConvertedFile {
public:
    ConvertedFile() = default;
    ConvertedFile(const ConvertedFile&) = delete;
    ConvertedFile& operator=(const ConvertedFile&) = delete;
    ConvertedFile(ConvertedFile&& other) noexcept;
    ConvertedFile& operator=(ConvertedFile&& other) noexcept;
    ~ConvertedFile();

    [[nodiscard]] bool ok() const { return fd_ >= 0; }
    // A path that opens the text ("/proc/self/fd/N"), while this object lives.
    [[nodiscard]] std::string path() const;
    // Why there is no text (the cause only, without the file's path).
    [[nodiscard]] const std::string& error() const { return error_; }

    // Reads `path` (a raw binary or an ELF file as `format` says) and writes
    // its Intel HEX text.
    [[nodiscard]] static ConvertedFile convert(const std::string& path, InputFormat format, uint32_t offset);

private:
    int fd_ = -1;
    std::string error_;
};

} // namespace torv::frontend
