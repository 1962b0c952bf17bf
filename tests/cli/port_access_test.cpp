// The hint for a port refused for permissions: joining the port's group only
// when that group may read and write it and the user is not in it.
#include "cli/port_access.h"

#include <gtest/gtest.h>

#include <vector>

namespace torv::cli {
namespace {

TEST(PortAccess, TheGroupIsSuggestedOnlyWhenItWouldHelp)
{
    struct Case {
        const char* name;
        unsigned mode;
        std::vector<gid_t> groups;
        const char* groupName;
        const char* hint;
    } cases[] = {
        {"group may use it, user not in it",
         0660,
         {100},
         "dialout",
         "add your user to the 'dialout' group (sudo usermod -aG dialout $USER)"},
        {"another group than dialout", 0660, {100}, "uucp", "'uucp' group"},
        {"a group without a name", 0660, {100}, "", "join the port's group 20"},
        {"user already in the group", 0660, {100, 20}, "dialout", "its owner and mode do not let this user"},
        {"group may only read", 0640, {100}, "dialout", "its owner and mode do not let this user"},
        {"no access for anyone", 0000, {100}, "dialout", "its owner and mode do not let this user"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PortOwnership port{0, 20, c.mode, c.groupName};
        UserIds user{1000, c.groups};
        EXPECT_NE(permissionHint(port, user).find(c.hint), std::string::npos) << permissionHint(port, user);
        bool suggestsGroup = permissionHint(port, user).find("group") != std::string::npos;
        EXPECT_EQ(suggestsGroup, std::string(c.hint).find("group") != std::string::npos);
    }
}

} // namespace
} // namespace torv::cli
