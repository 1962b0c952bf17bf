/*
 * Turns one --fault SPEC into a Fault. The kind name before the colon sets the kind and its
 * default status from kKinds, then applyKey parses each comma-separated KEY=VALUE item after it
 * with number and overwrites one field. Any malformed piece ends parsing with nothing, plus a
 * reason when `error` is non-null.
 */
#include "sim/fault_spec.h"

#include <array>
#include <cerrno>
#include <cstdlib>
#include <utility>

namespace torv::sim {

namespace {

struct KindName {
    const char* name;
    FaultKind kind;
    // Copied into Fault::status when the kind matches; a later status= key overrides it.
    uint8_t status; // default status of the kind
};

constexpr std::array<KindName, 7> kKinds{{
    {"negative", FaultKind::kNegativeStatus, 0x15},
    {"noanswer", FaultKind::kNoAnswer, 0x06},
    {"wrong", FaultKind::kWrongStatus, 0x55},
    {"broken", FaultKind::kBrokenFrame, 0x06},
    {"early", FaultKind::kEarlyEnd, 0x06},
    {"drop", FaultKind::kDropLink, 0x06},
    {"second", FaultKind::kSecondStatus, 0x0F},
}};

// Stores the reason only when the caller gave somewhere to put it, and always returns false so
// callers can return its result directly.
bool fail(std::string* error, std::string text)
{
    if (error) {
        *error = std::move(text);
    }
    return false;
}

// A whole number in `base` within [0, limit].
std::optional<unsigned long> number(const std::string& text, int base, unsigned long limit)
{
    if (text.empty()) {
        return std::nullopt;
    }
    // strtoul reports overflow only through errno, so errno is cleared first.
    errno = 0;
    char* end = nullptr;
    unsigned long value = std::strtoul(text.c_str(), &end, base);
    // The end check rejects junk after the digits, as in "12x". The '-' check is needed because
    // strtoul accepts a minus sign and wraps the value. In base 16 a leading 0x is accepted, so
    // "0x1F" and "1F" both give 31.
    if (errno != 0 || *end != '\0' || text[0] == '-' || value > limit) {
        return std::nullopt;
    }
    return value;
}

bool applyKey(Fault& fault, const std::string& key, const std::string& value, std::string* error)
{
    if (key == "cmd") {
        if (value == "any") {
            // 0xFF is the value FaultTable::take treats as matching every command.
            fault.command = 0xFF;
            return true;
        }
        auto code = number(value, 16, 0xFF);
        if (!code) {
            return fail(error, "cmd wants a hex command code or any: " + value);
        }
        fault.command = static_cast<uint8_t>(*code);
        return true;
    }
    if (key == "frame") {
        if (value == "cmd") {
            fault.frame = kCommandFrame;
            return true;
        }
        if (value == "final") {
            fault.frame = kFinalStatus;
            return true;
        }
        auto frame = number(value, 10, 1u << 24);
        if (!frame) {
            return fail(error, "frame wants a number, cmd or final: " + value);
        }
        fault.frame = static_cast<int>(*frame);
        return true;
    }
    if (key == "count") {
        auto count = number(value, 10, 1u << 30);
        if (!count) {
            return fail(error, "count wants a number: " + value);
        }
        fault.count = static_cast<int>(*count);
        return true;
    }
    if (key == "status") {
        auto status = number(value, 16, 0xFF);
        if (!status) {
            return fail(error, "status wants a hex byte: " + value);
        }
        fault.status = static_cast<uint8_t>(*status);
        return true;
    }
    if (key == "after") {
        auto after = number(value, 10, 1ul << 40);
        if (!after) {
            return fail(error, "after wants a byte count: " + value);
        }
        fault.afterBytes = static_cast<size_t>(*after);
        return true;
    }
    return fail(error, "unknown key " + key);
}

} // namespace

std::optional<Fault> parseFaultSpec(const std::string& spec, std::string* error)
{
    size_t colon = spec.find(':');
    // With no colon, npos takes the whole spec as the kind name, and the early return below yields
    // a fault with only its defaults.
    std::string kindName = spec.substr(0, colon);
    Fault fault;
    bool known = false;
    for (const KindName& k : kKinds) {
        if (kindName == k.name) {
            fault.kind = k.kind;
            fault.status = k.status;
            known = true;
        }
    }
    if (!known) {
        fail(error, "unknown fault kind " + kindName);
        return std::nullopt;
    }
    if (colon == std::string::npos) {
        return fault;
    }
    std::string rest = spec.substr(colon + 1);
    size_t at = 0;
    // Because at may equal the size, a trailing comma or an empty list after the colon yields an
    // empty item, which then fails the '=' check.
    while (at <= rest.size()) {
        size_t comma = rest.find(',', at);
        std::string item = rest.substr(at, comma == std::string::npos ? std::string::npos : comma - at);
        size_t equals = item.find('=');
        if (equals == std::string::npos) {
            fail(error, "expected KEY=VALUE: " + item);
            return std::nullopt;
        }
        // Items are applied left to right, so a repeated key keeps its last value.
        if (!applyKey(fault, item.substr(0, equals), item.substr(equals + 1), error)) {
            return std::nullopt;
        }
        if (comma == std::string::npos) {
            break;
        }
        at = comma + 1;
    }
    return fault;
}

} // namespace torv::sim
