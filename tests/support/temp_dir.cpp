/*
 * Creates a uniquely named directory under the system temporary path, writes files into it and
 * removes it with everything inside when the object goes away.
 */
#include "tests/support/temp_dir.h"

#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <string>

namespace torv::test {

TempDir::TempDir()
{
    std::string pattern = (std::filesystem::temp_directory_path() / "torv-test-XXXXXX").string();
    // `mkdtemp` replaces the trailing XXXXXX in place, so the buffer becomes the real directory
    // name.
    if (!mkdtemp(pattern.data())) {
        throw std::runtime_error("mkdtemp failed");
    }
    path_ = pattern;
}

TempDir::~TempDir()
{
    std::error_code ignored;
    // The error-code overload keeps the destructor from throwing if removal fails.
    std::filesystem::remove_all(path_, ignored);
}

std::string TempDir::write(const std::string& name, const std::string& bytes) const
{
    std::string p = file(name);
    // Binary mode keeps CR LF line ends byte for byte, and truncation replaces an existing file.
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Checked after the write, so a failed open is caught here as well.
    if (!out) {
        throw std::runtime_error("cannot write " + p);
    }
    return p;
}

} // namespace torv::test
