// The status panel: the groups "Device", "Parameter file", "Load file" and
// "Connection to device" with their labelled fields. It shows the core's
// texts as they are.
#pragma once

#include "app/controller/panel_texts.h"

#include <QWidget>

#include <string>
#include <vector>

class QLabel;
class QVBoxLayout;

namespace torv::ui {

class StatusPanel : public QWidget {
    Q_OBJECT
public:
    explicit StatusPanel(QWidget* parent = nullptr);
    void showTexts(const app::PanelTexts& texts);

private:
    struct FieldSpec {
        const char* label;
        const char* objectName;
        std::string app::PanelTexts::*text;
    };
    struct Field {
        std::string app::PanelTexts::*text;
        QLabel* value;
    };
    void addGroup(QVBoxLayout* column, const char* title, const char* groupName,
                  std::initializer_list<FieldSpec> fields);

    std::vector<Field> fields_;
};

} // namespace torv::ui
