/*
 * Splits a single command-line string into the program name and its arguments by Windows-style
 * quoting rules. The program name is read by a simpler rule in which quotes only group and
 * backslashes are literal. Each later argument goes through takeArgument's backslash-and-quote
 * rules. Only space and tab separate arguments.
 */
#include "platform/process/command_line.h"

namespace torv::platform {

namespace {

bool isBlank(char c)
{
    return c == ' ' || c == '\t';
}

// The program name: no escapes, quotes only group.
std::string takeProgram(std::string_view line, std::size_t& at)
{
    std::string program;
    // A quoted start runs to the next quote, so "C:\Program Files\a.exe" keeps its blank; an
    // unclosed quote takes the rest of the line.
    if (at < line.size() && line[at] == '"') {
        std::size_t close = line.find('"', at + 1);
        std::size_t stop = close == std::string_view::npos ? line.size() : close;
        program = std::string(line.substr(at + 1, stop - at - 1));
        at = close == std::string_view::npos ? line.size() : close + 1;
    }
    // Text after the closing quote, up to the next blank, is appended with any further quotes
    // dropped.
    while (at < line.size() && !isBlank(line[at])) {
        if (line[at] != '"') {
            program += line[at];
        }
        ++at;
    }
    return program;
}

// One argument after the program, from `at` (not a blank) to the next blank
// outside quotes.
std::string takeArgument(std::string_view line, std::size_t& at)
{
    std::string argument;
    bool quoted = false;
    while (at < line.size() && (quoted || !isBlank(line[at]))) {
        char c = line[at];
        if (c == '\\') {
            std::size_t run = 0;
            while (at < line.size() && line[at] == '\\') {
                ++run;
                ++at;
            }
            // Backslashes escape only before a quote: 2n of them give n backslashes, and the quote
            // then toggles quoting; 2n+1 give n and a literal quote, so a\\\"b yields a\"b.
            if (at < line.size() && line[at] == '"') {
                argument.append(run / 2, '\\');
                if (run % 2 == 1) {
                    argument += '"';
                    ++at;
                }
            } else {
                // A run of backslashes before anything else stays as written: a\\b keeps both
                // backslashes.
                argument.append(run, '\\');
            }
            continue;
        }
        if (c == '"') {
            // Inside quotes, a doubled quote gives one literal quote and quoting continues.
            if (quoted && at + 1 < line.size() && line[at + 1] == '"') {
                argument += '"';
                at += 2;
                continue;
            }
            // A pair of quotes with nothing between them, as in x "", yields an empty argument.
            quoted = !quoted;
            ++at;
            continue;
        }
        argument += c;
        ++at;
    }
    return argument;
}

} // namespace

std::vector<std::string> splitCommandLine(std::string_view line)
{
    std::vector<std::string> arguments;
    std::size_t at = 0;
    while (at < line.size() && isBlank(line[at])) {
        ++at;
    }
    // An empty or all-blank line gives no elements at all, not even a program name.
    if (at == line.size()) {
        return arguments;
    }
    arguments.push_back(takeProgram(line, at));
    while (true) {
        while (at < line.size() && isBlank(line[at])) {
            ++at;
        }
        if (at >= line.size()) {
            break;
        }
        arguments.push_back(takeArgument(line, at));
    }
    return arguments;
}

} // namespace torv::platform
