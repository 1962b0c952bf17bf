// zevreg: query, add and delete keys and values of the registry store.
#include "platform/folders/folders.h"
#include "platform/zevreg/zevreg_command.h"

#include <iostream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Printed on stdout for a help switch, and on stderr after a syntax error.
const char* const usage = "Usage: zevreg query KEY [/v NAME | /ve]\n"
                          "       zevreg add KEY [/v NAME | /ve] [/t REG_SZ] [/d DATA] [/f]\n"
                          "       zevreg delete KEY [/v NAME | /ve] [/f]\n"
                          "KEY starts with HKLM\\ or HKCU\\. The database is $ZEV_REGISTRY, else\n"
                          "${XDG_DATA_HOME:-~/.local/share}/zev/registry.db.\n";

// Asks on the terminal; without one the answer is no.
bool askOnTerminal(const std::string& question)
{
    // Without a terminal on stdin, as in scripts, every question is answered no. So add and delete
    // without /f fail instead of waiting for input.
    if (::isatty(STDIN_FILENO) == 0) {
        return false;
    }
    // The question goes to stderr, so stdout keeps only the command's results.
    std::cerr << question << std::flush;
    std::string answer;
    if (!std::getline(std::cin, answer)) {
        return false;
    }
    // Only an answer starting with y or Y counts as yes; an empty line or the end of input counts
    // as no.
    return !answer.empty() && (answer[0] == 'y' || answer[0] == 'Y');
}

} // namespace

int main(int argc, char** argv)
{
    std::vector<std::string> args(argv + 1, argv + argc);
    // Help is recognised only when it is the single argument.
    if (args.size() == 1 && (args[0] == "/?" || args[0] == "-h" || args[0] == "--help")) {
        std::cout << usage;
        return 0;
    }
    std::string error;
    std::optional<torv::platform::ZevregRequest> request = torv::platform::parseZevreg(args, error);
    if (!request) {
        std::cerr << "ERROR: Invalid syntax: " << error << ".\n" << usage;
        return 1;
    }
    return torv::platform::runZevreg(*request, torv::platform::registryPath(), std::cout, std::cerr,
                                     askOnTerminal);
}
