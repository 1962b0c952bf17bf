/*
 * Turns the CLI's line-per-object JSON output into Qt objects and adds small helpers over them:
 * picking objects by their "kind" field, matching a millisecond UTC timestamp, and printing an
 * object compactly for failure messages. Parsing is all or nothing: the first bad line sets
 * `error` and the result is empty.
 */
#include "tests/cli/json_lines.h"

#include <QJsonDocument>
#include <QJsonParseError>

#include <regex>
#include <sstream>

namespace torv::cli_test {

std::vector<QJsonObject> parseJsonLines(const std::string& text, std::string& error)
{
    std::vector<QJsonObject> objects;
    std::istringstream lines(text);
    std::string line;
    // getline yields no extra empty line after a final newline, but an empty line inside the text
    // fails the check below, because it parses to no object.
    while (std::getline(lines, line)) {
        QJsonParseError parseError{};
        QJsonDocument document = QJsonDocument::fromJson(QByteArray::fromStdString(line), &parseError);
        if (parseError.error != QJsonParseError::NoError || !document.isObject()) {
            error = "not one JSON object: " + line;
            return {};
        }
        objects.push_back(document.object());
    }
    return objects;
}

std::vector<QJsonObject> ofKind(const std::vector<QJsonObject>& objects, const QString& kind)
{
    std::vector<QJsonObject> found;
    for (const QJsonObject& object : objects) {
        if (object.value("kind").toString() == kind) {
            found.push_back(object);
        }
    }
    return found;
}

bool isIsoTime(const std::string& text)
{
    static const std::regex kTime(R"(\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}\.\d{3}Z)");
    return std::regex_match(text, kTime);
}

std::string describe(const QJsonObject& object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact).toStdString();
}

} // namespace torv::cli_test
