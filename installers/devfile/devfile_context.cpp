/*
 * Provides the context's small services: message text in the chosen language, boxes shown through
 * the window, the registration change notice, and the default device folder for a root.
 */
#include "installers/devfile/devfile_context.h"

#include "installers/devfile/messages.h"

namespace torv::zarlin {

std::string DevfileContext::text(int id) const
{
    return message(id, language);
}

BoxAnswer DevfileContext::ask(BoxKind kind, const std::string& prefix, int id) const
{
    return ui.showBox(kind, prefix.empty() ? text(id) : prefix + "\n\n" + text(id));
}

void DevfileContext::notifyChange() const
{
    // No receiver is not an error: the notice is only a courtesy.
    (void)platform::postChangeNotice(platform::registrationChangedMessage, 0, 0, noticeMapping);
}

std::string defaultDeviceFolder(const std::string& rootDir)
{
    std::string folder = rootDir;
    // Trailing separators are stripped but a lone one is kept; for example, "/opt/tool//" becomes
    // "/opt/tool/DEV".
    while (folder.size() > 1 && (folder.back() == '/' || folder.back() == '\\')) {
        folder.pop_back();
    }
    return folder + "/DEV";
}

} // namespace torv::zarlin
