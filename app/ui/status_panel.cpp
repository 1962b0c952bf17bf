/*
 * Builds the status panel as four groups of labelled fields, one group per addGroup call, stacked
 * in a column. Each field keeps a pointer to a std::string member of PanelTexts next to its value
 * label, so showTexts copies every member into its label in the order the fields were added. Group
 * titles and captions are marked with QT_TRANSLATE_NOOP and translated in addGroup under the same
 * context string "torv::ui::StatusPanel".
 */
#include "app/ui/status_panel.h"

#include <QCoreApplication>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QVBoxLayout>

namespace torv::ui {

namespace {

using T = app::PanelTexts;

// The widest text a field shows in the usual case: an address range.
constexpr const char* kWidestValue = "Block 000000h-000000h";

} // namespace

StatusPanel::StatusPanel(QWidget* parent) : QWidget(parent)
{
    setObjectName("statusPanel");
    auto* column = new QVBoxLayout(this);
    // Zero margins let the groups reach the panel's edges.
    column->setContentsMargins(0, 0, 0, 0);
    addGroup(column, QT_TRANSLATE_NOOP("torv::ui::StatusPanel", "Device"), "deviceGroup",
             {{QT_TRANSLATE_NOOP("torv::ui::StatusPanel", "Name :"), "deviceName", &T::deviceName},
              {QT_TRANSLATE_NOOP("torv::ui::StatusPanel", "CPU Version :"), "cpuVersion", &T::cpuVersion},
              {QT_TRANSLATE_NOOP("torv::ui::StatusPanel", "Firm Version :"), "firmVersion", &T::firmVersion},
              {QT_TRANSLATE_NOOP("torv::ui::StatusPanel", "ExtCode :"), "extCode", &T::extCode},
              {QT_TRANSLATE_NOOP("torv::ui::StatusPanel", "Vendor :"), "vendor", &T::vendor}});
    addGroup(column, QT_TRANSLATE_NOOP("torv::ui::StatusPanel", "Parameter file"), "prmGroup",
             {{QT_TRANSLATE_NOOP("torv::ui::StatusPanel", "Name :"), "prmName", &T::prmName},
              {QT_TRANSLATE_NOOP("torv::ui::StatusPanel", "Format :"), "prmFormat", &T::prmFormat},
              {QT_TRANSLATE_NOOP("torv::ui::StatusPanel", "Version :"), "prmVersion", &T::prmVersion},
              {QT_TRANSLATE_NOOP("torv::ui::StatusPanel", "Processor Ver. :"), "processorVersion",
               &T::processorVersion}});
    addGroup(column, QT_TRANSLATE_NOOP("torv::ui::StatusPanel", "Load file"), "loadGroup",
             {{QT_TRANSLATE_NOOP("torv::ui::StatusPanel", "Name :"), "loadName", &T::loadName},
              {QT_TRANSLATE_NOOP("torv::ui::StatusPanel", "Date :"), "loadDate", &T::loadDate},
              {QT_TRANSLATE_NOOP("torv::ui::StatusPanel", "Chksum :"), "loadChecksum", &T::loadChecksum},
              {QT_TRANSLATE_NOOP("torv::ui::StatusPanel", "Area :"), "loadArea", &T::loadArea}});
    addGroup(column, QT_TRANSLATE_NOOP("torv::ui::StatusPanel", "Connection to device"), "connectionGroup",
             {{QT_TRANSLATE_NOOP("torv::ui::StatusPanel", "Port :"), "port", &T::port},
              {QT_TRANSLATE_NOOP("torv::ui::StatusPanel", "Speed :"), "speed", &T::speed},
              {QT_TRANSLATE_NOOP("torv::ui::StatusPanel", "Range :"), "range", &T::range},
              {QT_TRANSLATE_NOOP("torv::ui::StatusPanel", "Freq. :"), "frequency", &T::frequency},
              {QT_TRANSLATE_NOOP("torv::ui::StatusPanel", "Multiply :"), "multiply", &T::multiply}});
}

void StatusPanel::addGroup(QVBoxLayout* column, const char* title, const char* groupName,
                           std::initializer_list<FieldSpec> fields)
{
    // The context must match the one in the QT_TRANSLATE_NOOP markers, or no translation is found
    // and the English text is shown.
    auto* group = new QGroupBox(QCoreApplication::translate("torv::ui::StatusPanel", title), this);
    group->setObjectName(groupName);
    auto* form = new QFormLayout(group);
    form->setVerticalSpacing(1);
    // Fields widen with the form instead of keeping their size hint.
    form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    for (const auto& [label, name, text] : fields) {
        auto* value = new QLabel(group);
        value->setObjectName(name);
        // Plain text keeps the core's texts from being read as rich text when they contain markup
        // characters such as '<'.
        value->setTextFormat(Qt::PlainText);
        // Each value label is at least as wide as kWidestValue in its own font, so an address
        // range text fits.
        value->setMinimumWidth(value->fontMetrics().horizontalAdvance(kWidestValue));
        // The values can be selected with the mouse, e.g. to copy a checksum.
        value->setTextInteractionFlags(Qt::TextSelectableByMouse);
        auto* caption = new QLabel(QCoreApplication::translate("torv::ui::StatusPanel", label), group);
        form->addRow(caption, value);
        // The CPU version is kept but never shown, its label neither.
        if (text == &T::cpuVersion) {
            // Hiding the row hides the caption as well as the value; the field is still added to
            // fields_, so showTexts keeps filling it.
            form->setRowVisible(value, false);
        }
        fields_.push_back({text, value});
    }
    column->addWidget(group);
}

void StatusPanel::showTexts(const app::PanelTexts& texts)
{
    for (const Field& field : fields_) {
        // texts.*field.text reads the member the field was built with, so showTexts needs no
        // per-field code.
        field.value->setText(QString::fromStdString(texts.*field.text));
    }
}

} // namespace torv::ui
