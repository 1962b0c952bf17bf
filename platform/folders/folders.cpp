/*
 * Works out the per-user and program folders from environment variables, with fixed fallbacks,
 * reading the environment again on every call. The XDG and HOME variables are used only when their
 * value is absolute, through absoluteVariable, while the ZEV_ overrides go through pathVariable
 * and may be given relative. The derived folders build on configHome and dataHome, which in turn
 * fall back to homeFolder.
 */
#include "platform/folders/folders.h"

#include <cstdlib>
#include <pwd.h>
#include <string>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace torv::platform {

namespace {

// The variable's value when it is set to an absolute path.
std::filesystem::path absoluteVariable(const char* name)
{
    const char* value = std::getenv(name);
    // A relative value such as "cfg" counts as unset, so the caller falls back to its default.
    if (value == nullptr || value[0] != '/') {
        return {};
    }
    return std::filesystem::path(value);
}

// The variable's value when it is set and not empty, made absolute.
std::filesystem::path pathVariable(const char* name)
{
    const char* value = std::getenv(name);
    if (value == nullptr || value[0] == '\0') {
        return {};
    }
    std::error_code error;
    // A relative value is resolved against the current working folder at the time of the call; if
    // that fails, the value is returned as written.
    std::filesystem::path path = std::filesystem::absolute(value, error);
    return error ? std::filesystem::path(value) : path;
}

} // namespace

std::filesystem::path homeFolder()
{
    std::filesystem::path home = absoluteVariable("HOME");
    if (!home.empty()) {
        return home;
    }
    // getpwuid_r stores the entry's strings in this buffer; if the lookup fails or finds no entry,
    // the function falls through to "/".
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* found = nullptr;
    // A pw_dir that is not absolute is ignored, the same rule as for $HOME.
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr &&
        found->pw_dir != nullptr && found->pw_dir[0] == '/') {
        return std::filesystem::path(found->pw_dir);
    }
    return std::filesystem::path("/");
}

std::filesystem::path configHome()
{
    std::filesystem::path config = absoluteVariable("XDG_CONFIG_HOME");
    return config.empty() ? homeFolder() / ".config" : config;
}

std::filesystem::path dataHome()
{
    std::filesystem::path data = absoluteVariable("XDG_DATA_HOME");
    return data.empty() ? homeFolder() / ".local" / "share" : data;
}

std::filesystem::path runtimeFolder()
{
    std::filesystem::path runtime = absoluteVariable("XDG_RUNTIME_DIR");
    return runtime.empty() ? std::filesystem::path("/tmp") : runtime;
}

std::filesystem::path windowsFolder()
{
    std::filesystem::path folder = pathVariable("ZEV_WINDIR");
    return folder.empty() ? configHome() / "zev" : folder;
}

std::filesystem::path programFolder()
{
    std::filesystem::path folder = pathVariable("ZEV_PROGRAM_DIR");
    if (!folder.empty()) {
        return folder;
    }
    std::error_code error;
    // /proc/self/exe is a link to the running executable; when it cannot be read, the current
    // working folder is used instead.
    std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::filesystem::current_path(error) : self.parent_path();
}

std::filesystem::path registryPath()
{
    std::filesystem::path path = pathVariable("ZEV_REGISTRY");
    return path.empty() ? dataHome() / "zev" / "registry.db" : path;
}

std::filesystem::path programsMenuFolder()
{
    return dataHome() / "applications";
}

} // namespace torv::platform
