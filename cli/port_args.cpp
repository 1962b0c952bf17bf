/*
 * Turns --port arguments into a plan of ports to open. planPorts first parses every argument,
 * reserving each explicit COM number and rejecting a number given twice. It then resolves the
 * arguments in order: numbered ones go through the port map, and each device path takes the lowest
 * COM number not yet reserved. Two arguments that lead to the same resolved device are rejected.
 * Only when a device path is among them does it create a private folder with a COM<n> link for
 * each target whose device exists, and on any failure the plan keeps only its error.
 */
#include "cli/port_args.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <climits>
#include <cstdlib>
#include <set>
#include <sys/stat.h>

namespace torv::cli {

namespace {

// Accepts only plain decimal digits with nothing after them and a value from 1 to 65535, so "03"
// passes as 3 while "", "+3", "3a" and "0" fail.
std::optional<unsigned> parseNumber(std::string_view text)
{
    unsigned value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || ec != std::errc() || end != text.data() + text.size() || value < 1 || value > 65535) {
        return std::nullopt;
    }
    return value;
}

// The text must be longer than three characters, so a bare "com" is not stripped to nothing; it
// then fails as a number instead.
bool startsWithCom(std::string_view text)
{
    return text.size() > 3 && std::toupper(static_cast<unsigned char>(text[0])) == 'C' &&
           std::toupper(static_cast<unsigned char>(text[1])) == 'O' &&
           std::toupper(static_cast<unsigned char>(text[2])) == 'M';
}

// stat follows symlinks, so a link to a character device passes as one.
bool isCharacterDevice(const std::string& path)
{
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISCHR(st.st_mode);
}

struct PlanBuilder {
    const PortMap& map;
    PortPlan plan;
    std::vector<PortArgument> arguments;
    std::set<unsigned> numbers;
    std::set<std::string> devices;

    bool fail(std::string error)
    {
        plan.error = std::move(error);
        return false;
    }

    bool parse(const std::vector<std::string>& texts)
    {
        for (const std::string& text : texts) {
            std::string error;
            std::optional<PortArgument> argument = parsePortArgument(text, error);
            if (!argument) {
                return fail(error);
            }
            // Numbers are reserved here, before build runs, so a device path listed before an
            // explicit number still avoids that number.
            if (argument->number && !numbers.insert(*argument->number).second) {
                return fail("--port " + text + ": COM" + std::to_string(*argument->number) +
                            " is given twice");
            }
            arguments.push_back(*argument);
        }
        return true;
    }

    bool addNumbered(unsigned number)
    {
        PortLocation location = locatePort(map, number);
        // With no mapping the target keeps an empty device, which is neither checked for
        // duplicates nor linked.
        std::string device = location.source == PortSource::None ? "" : resolvedPath(location.path);
        if (!device.empty() && !devices.insert(device).second) {
            return fail("COM" + std::to_string(number) + " leads to " + device + ", which is given twice");
        }
        plan.targets.push_back({"COM" + std::to_string(number), number, device});
        return true;
    }

    bool addPath(const std::string& path, unsigned& nextFree)
    {
        if (!isCharacterDevice(path)) {
            return fail("--port " + path + ": no such serial device");
        }
        std::string device = resolvedPath(path);
        if (!devices.insert(device).second) {
            return fail("--port " + path + ": " + device + " is given twice");
        }
        // Example: with the arguments "/dev/ttyUSB0" and "1", parse has already reserved 1, so the
        // path gets COM2 and a second path would get COM3.
        while (numbers.count(nextFree) != 0) {
            ++nextFree;
        }
        numbers.insert(nextFree);
        plan.targets.push_back({path, nextFree, device});
        return true;
    }

    bool linkAll()
    {
        // Numbered targets are linked as well, because once TORV_PORT_DIR names this folder the
        // map looks only there.
        plan.privateDir = std::make_unique<PrivatePortDir>();
        if (!plan.privateDir->create(plan.error)) {
            return false;
        }
        for (const PortTarget& target : plan.targets) {
            // A COM number that leads nowhere gets no link: its open fails as it would have.
            if (!target.device.empty() && isCharacterDevice(target.device) &&
                !plan.privateDir->link(target.number, target.device, plan.error)) {
                return false;
            }
        }
        return true;
    }

    bool build()
    {
        bool anyPath = false;
        unsigned nextFree = 1;
        for (const PortArgument& argument : arguments) {
            bool ok =
                argument.number ? addNumbered(*argument.number) : addPath(argument.devicePath, nextFree);
            if (!ok) {
                return false;
            }
            anyPath = anyPath || !argument.number;
        }
        // The folder is built only when some argument was a device path; numbered arguments alone
        // leave the existing map in use.
        return !anyPath || linkAll();
    }
};

} // namespace

std::optional<PortArgument> parsePortArgument(std::string_view text, std::string& error)
{
    PortArgument argument;
    if (text.find('/') != std::string_view::npos) {
        argument.devicePath = std::string(text);
        return argument;
    }
    std::string_view digits = startsWithCom(text) ? text.substr(3) : text;
    argument.number = parseNumber(digits);
    if (!argument.number) {
        error = "--port " + std::string(text) +
                ": expected a COM number (1 to 65535), COMn or a device path such as /dev/ttyUSB0";
        return std::nullopt;
    }
    return argument;
}

PortPlan planPorts(const std::vector<std::string>& arguments, const PortMap& map)
{
    PlanBuilder builder{map, {}, {}, {}, {}};
    builder.plan.ok = builder.parse(arguments) && builder.build();
    if (!builder.plan.ok) {
        // Resetting privateDir runs its destructor, which removes any links and the folder already
        // made.
        builder.plan.targets.clear();
        builder.plan.privateDir.reset();
    }
    return std::move(builder.plan);
}

} // namespace torv::cli
