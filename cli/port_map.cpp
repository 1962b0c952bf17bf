/*
 * Carries out the COM-to-device mapping and manages the temporary folder of COM links.
 * portMapFromEnvironment reads the environment once into a PortMap, which locatePort then consults
 * for each number. comNumberOfName and comNumbersIn list the numbered entries of a map folder. A
 * PrivatePortDir needs a successful create before link, and its destructor removes what the two
 * made.
 */
#include "cli/port_map.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

namespace torv::cli {

namespace {

bool exists(const std::string& path)
{
    struct stat st;
    // lstat does not follow the entry, so a config entry that is a symlink to a missing device
    // still counts as present.
    return ::lstat(path.c_str(), &st) == 0;
}

} // namespace

PortMap portMapFromEnvironment()
{
    PortMap map;
    // An empty TORV_PORT_DIR still sets portDir, whereas an empty XDG_CONFIG_HOME or HOME is
    // skipped; with neither set, configDir stays empty and the config step is passed over.
    if (const char* dir = std::getenv("TORV_PORT_DIR")) {
        map.portDir = dir;
    }
    const char* config = std::getenv("XDG_CONFIG_HOME");
    const char* home = std::getenv("HOME");
    if (config != nullptr && *config != '\0') {
        map.configDir = std::string(config) + "/torv/ports";
    } else if (home != nullptr && *home != '\0') {
        map.configDir = std::string(home) + "/.config/torv/ports";
    }
    return map;
}

std::string builtInDeviceName(unsigned number)
{
    static constexpr const char* kFamilies[] = {"ttyS", "ttyUSB", "ttyACM"};
    if (number < 1 || number > 96) {
        return {};
    }
    // Example: COM33 gives index 32, family ttyUSB and suffix 0, while COM96 gives ttyACM31.
    unsigned index = number - 1;
    return kFamilies[index / 32] + std::to_string(index % 32);
}

PortLocation locatePort(const PortMap& map, unsigned number)
{
    std::string name = "COM" + std::to_string(number);
    if (map.portDir) {
        // The port folder's entry is returned without checking that it exists.
        return {PortSource::PortDir, *map.portDir + "/" + name};
    }
    if (!map.configDir.empty() && exists(map.configDir + "/" + name)) {
        return {PortSource::ConfigMap, map.configDir + "/" + name};
    }
    std::string device = builtInDeviceName(number);
    if (device.empty()) {
        return {};
    }
    return {PortSource::BuiltIn, map.devRoot + "/" + device};
}

std::optional<unsigned> comNumberOfName(std::string_view name)
{
    if (name.size() < 4 || name.substr(0, 3) != "COM") {
        return std::nullopt;
    }
    unsigned number = 0;
    const char* first = name.data() + 3;
    const char* last = name.data() + name.size();
    auto [end, ec] = std::from_chars(first, last, number);
    // A leading zero is refused, so "COM01" and "COM0" give nothing and each number comes from
    // exactly one name; a value too large for unsigned fails inside from_chars.
    if (ec != std::errc() || end != last || number == 0 || *first == '0') {
        return std::nullopt;
    }
    return number;
}

std::vector<unsigned> comNumbersIn(const std::string& folder)
{
    std::vector<unsigned> numbers;
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr) {
        return numbers;
    }
    while (const dirent* entry = ::readdir(dir)) {
        if (std::optional<unsigned> number = comNumberOfName(entry->d_name)) {
            numbers.push_back(*number);
        }
    }
    ::closedir(dir);
    // readdir returns entries in no set order, hence the sort.
    std::sort(numbers.begin(), numbers.end());
    return numbers;
}

PrivatePortDir::~PrivatePortDir()
{
    // Links go first because rmdir removes only an empty folder; failures of either call are
    // ignored.
    for (const std::string& link : links_) {
        ::unlink(link.c_str());
    }
    if (!path_.empty()) {
        ::rmdir(path_.c_str());
    }
}

bool PrivatePortDir::create(std::string& error)
{
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern =
        std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/torv-cli-ports-XXXXXX";
    // mkdtemp rewrites the X characters in place, so it needs a writable, NUL-terminated copy; the
    // error message shows the pattern, not a created name.
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (::mkdtemp(buffer.data()) == nullptr) {
        error = "cannot create a private port folder " + pattern + ": " + std::strerror(errno);
        return false;
    }
    path_ = buffer.data();
    return true;
}

bool PrivatePortDir::link(unsigned number, const std::string& device, std::string& error)
{
    std::string link = path_ + "/COM" + std::to_string(number);
    if (::symlink(device.c_str(), link.c_str()) != 0) {
        error = "cannot link " + link + " to " + device + ": " + std::strerror(errno);
        return false;
    }
    // A link is recorded only after symlink succeeded, so the destructor unlinks only paths this
    // object linked.
    links_.push_back(link);
    return true;
}

} // namespace torv::cli
