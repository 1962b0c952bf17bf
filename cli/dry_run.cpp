/*
 * Prints the settings a run would use without opening any port: the command, the PRM file and its
 * device name, each target port with whether its device file exists, the frequency, multiply rate,
 * range, command options, security flags and load file. Each setting is labelled with where it
 * came from: an option on the command line, an option in a named profile, or the PRM default.
 * Every value goes both to a text line and into one JSON object, which is emitted once at the end.
 */
#include "cli/dry_run.h"

#include "frontend/image_checks.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>

namespace torv::cli {

namespace {

std::string fieldText(const char* field, size_t size)
{
    // strnlen bounds the read by the field's size, so a fixed field with no terminator still gives
    // a bounded string.
    return {field, strnlen(field, size)};
}

// Where a value comes from: the option that gave it (on the command line
// or in the profile), or the PRM file.
std::string sourceOf(const CliOptions& options, bool given, const char* option)
{
    // A value no option set is labelled as the PRM file default.
    if (!given) {
        return "(PRM file default)";
    }
    // An option taken from the profile also names the profile, as in "(--freq, profile lab)".
    if (options.fromProfile.contains(option)) {
        return std::string("(") + option + ", profile " + options.profile + ")";
    }
    return std::string("(") + option + ")";
}

std::string numberText(const char* format, double value)
{
    char text[32];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

std::string rangeKindName(uint8_t kind)
{
    switch (kind) {
    case PRR_RANGE_CHIP:
        return "chip";
    case PRR_RANGE_BLOCK:
        return "block";
    case kRangeArea:
        return "area";
    default:
        // An unknown kind is shown by its number, such as "kind 9".
        return "kind " + std::to_string(kind);
    }
}

std::string rangeText(const DryRunPlan& plan)
{
    const RangeSelection& range = plan.choice->range;
    std::string text = rangeKindName(range.kind);
    // A chip range has no block numbers; other kinds read like "block 2 to 5".
    if (range.kind != PRR_RANGE_CHIP) {
        text += " " + std::to_string(range.startBlock) + " to " + std::to_string(range.endBlock);
    }
    // The address span is appended only when rangeSpan yields one for this PRM.
    if (std::optional<frontend::AddressSpan> span = frontend::rangeSpan(*plan.prm, range)) {
        text += " (" + frontend::spanText(*span) + ")";
    }
    return text;
}

std::string rangeSource(const CliOptions& options)
{
    // --range file takes precedence over the option-or-default label.
    if (rangeFromFile(options)) {
        return "(--range file: the load file's data)";
    }
    return sourceOf(options, options.range.has_value(), "--range");
}

} // namespace

void showDryRun(Output& output, const DryRunPlan& plan)
{
    const CliOptions& options = *plan.options;
    const DeviceSetup& setup = plan.choice->setup;
    const CommandInfo& info = commandInfo(options.command);
    JsonObject object;
    object.add("source", "dry-run").add("command", info.name);
    output.line("", "Dry run: nothing is sent to any port.");
    output.line("", "Command: " + std::string(info.name));
    std::string device = fieldText(plan.prm->fnameText, sizeof plan.prm->fnameText);
    output.line("", "PRM file: " + options.prmPath + " (" + device + ")");
    object.add("prm", options.prmPath).add("device", device);
    std::string ports = "[";
    for (const PortTarget& target : *plan.ports) {
        std::string file = target.device.empty() ? "no device file" : target.device;
        // A port with no device file, or whose file access(F_OK) cannot find, is reported as
        // missing.
        bool present = !target.device.empty() && ::access(target.device.c_str(), F_OK) == 0;
        file += present ? "" : ", missing";
        output.line("",
                    "Port: " + target.label + " (COM" + std::to_string(target.number) + ", " + file + ")");
        JsonObject port;
        port.add("port", target.label)
            .add("number", target.number)
            .add("device", target.device)
            .add("present", present);
        // The JSON array is built by hand, with a comma before every port object after the first.
        ports += (ports.size() > 1 ? "," : "") + port.text();
    }
    object.addRaw("ports", ports + "]");
    output.line("", "Frequency: " + numberText("%.2f", setup.frequency) + " MHz " +
                        sourceOf(options, options.frequency.has_value(), "--freq"));
    output.line("", "Multiply rate: " + numberText("%.2f", setup.multiplyRate) + " " +
                        sourceOf(options, options.multiplyRate.has_value(), "--multiply"));
    object.add("frequency", setup.frequency).add("multiplyRate", setup.multiplyRate);
    // Range and stream bytes are shown only for commands whose table entry passes a range.
    if (info.usesRange) {
        std::string range = rangeText(plan);
        output.line("", "Range: " + range + " " + rangeSource(options));
        object.add("range", range);
        object.add("streamBytes", frontend::streamBytes(*plan.prm, plan.choice->range));
    }
    std::string commandOptions = commandOptionNames(setup.commandOptions);
    std::string securityFlags = securityFlagNames(setup.securityFlags);
    output.line("", "Command options: " + commandOptions + " " +
                        sourceOf(options, options.commandOptions.has_value(), "--options"));
    output.line("", "Security flags: " + securityFlags + " " +
                        sourceOf(options, options.securityFlags.has_value(), "--security"));
    object.add("commandOptions", commandOptions).add("securityFlags", securityFlags);
    // The load file line appears only when an image was loaded, with its format resolved from the
    // file argument and --input.
    if (plan.image != nullptr) {
        frontend::AddressSpan data = frontend::imageSpan(*plan.image);
        output.line("", "Load file: " + options.fileArgument + ", data " + frontend::spanText(data) +
                            ", format " +
                            std::string(frontend::inputFormatName(
                                frontend::resolveFormat(options.fileArgument, options.input))));
        object.add("loadFile", options.fileArgument).add("imageRange", frontend::spanText(data));
    }
    output.json(JsonKind::DryRun, "", object, true);
}

} // namespace torv::cli
