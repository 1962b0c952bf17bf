// The window's answers through Qt dialogs: message boxes with the string
// table's button texts, the overwrite question, the agreement and the
// folder browser.
#pragma once

#include "installers/devfile/devfile_ui.h"

class QWidget;

namespace torv::zarlin {

class QtAsker : public DevfileUi {
public:
    QtAsker(QWidget* parent, int language) : parent_(parent), language_(language) {}
    BoxAnswer showBox(BoxKind kind, const std::string& boxText) override;
    std::optional<OverwriteSetting> askOverwrite(const OverwriteQuestion& question) override;
    std::optional<std::filesystem::path> chooseFolder(const std::string& title,
                                                      const std::filesystem::path& start) override;
    void refreshLists() override {}
    bool showAgreement(const std::string& agreement) override;

private:
    QWidget* parent_;
    int language_;
};

} // namespace torv::zarlin
