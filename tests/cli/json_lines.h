// torv-cli's --json output parsed with a real JSON parser (Qt's), so that
// the tests check objects and types, not strings.
#pragma once

#include <QJsonObject>

#include <string>
#include <vector>

namespace torv::cli_test {

// Every line of `text` as one JSON object; a line that is not one fails the
// test that called it (`error` says which).
std::vector<QJsonObject> parseJsonLines(const std::string& text, std::string& error);

// The objects of one kind.
std::vector<QJsonObject> ofKind(const std::vector<QJsonObject>& objects, const QString& kind);

// "2026-03-01T09:15:02.481Z"
bool isIsoTime(const std::string& text);

std::string describe(const QJsonObject& object);

} // namespace torv::cli_test
