/*
 * Reads a product description from a parsed profile document into a ProductDescription.
 * parseDescription rejects a document that lacks a Name or a Group in [ToolInfo]. It then fills
 * each list from numbered keys through readList, which stops at the first missing key and adds a
 * message when more entries than the limit are present. readValue cuts each value to
 * descriptionValueLimit characters, and field and fieldNumber split it into comma fields. Regist
 * sections are read last, one section per registration.
 */
#include "installers/devfile/description_file.h"

#include "platform/profile/profile_file.h"

#include <charconv>
#include <functional>

namespace torv::zarlin {
namespace {

[[nodiscard]] std::string readValue(const platform::ProfileDocument& document, std::string_view section,
                                    const std::string& key)
{
    // Cuts any value to 199 characters, the limit of the format's buffers.
    std::string value = document.text(section, key, "");
    if (value.size() > descriptionValueLimit) {
        value.resize(descriptionValueLimit);
    }
    return value;
}

// Looks the key up with a sentinel default; getting that default back means the key is absent.
[[nodiscard]] bool present(const platform::ProfileDocument& document, std::string_view section,
                           const std::string& key)
{
    // A key that is there with an empty value still counts: only a missing
    // key ends a list.
    return document.text(section, key, "\x01") != "\x01";
}

// Reads the numbered keys prefix0, prefix1, ... of a section up to the first
// missing one, at most `limit`; one more present entry gives `tooMany`.
template <typename Entry>
void readList(const platform::ProfileDocument& document, std::string_view section, const std::string& prefix,
              std::size_t limit, const char* tooMany, std::vector<Entry>& list,
              const std::function<Entry(const std::string&)>& make, std::vector<std::string>& messages)
{
    for (std::size_t n = 0;; ++n) {
        const std::string key = prefix + std::to_string(n);
        if (!present(document, section, key)) {
            return;
        }
        // The limit is checked only when another key is present, so exactly limit entries give no
        // message. Example with maxParts 8: Product0 to Product7 are read, and a present Product8
        // adds the message and ends the list.
        if (list.size() == limit) {
            messages.emplace_back(tooMany);
            return;
        }
        list.push_back(make(readValue(document, section, key)));
    }
}

void readRegists(const platform::ProfileDocument& document, ProductDescription& product,
                 std::vector<std::string>& messages)
{
    // Each registration is its own section, Regist0, Regist1 and so on, and the list ends at the
    // first section without a Regist key.
    for (std::size_t n = 0;; ++n) {
        const std::string section = "Regist" + std::to_string(n);
        if (!present(document, section, "Regist")) {
            return;
        }
        if (product.regists.size() == maxRegists) {
            messages.emplace_back("Too Many Regist in ZEVSETUP.INI!");
            return;
        }
        const std::string head = readValue(document, section, "Regist");
        // The head value gives the part number in field 0 and the key name in field 1. Each KeyN
        // value gives a name and a value in fields 0 and 1.
        Regist regist{fieldNumber(head, 0), field(head, 1), {}};
        for (std::size_t k = 0;; ++k) {
            const std::string key = "Key" + std::to_string(k);
            if (!present(document, section, key)) {
                break;
            }
            const std::string value = readValue(document, section, key);
            regist.values.push_back({field(value, 0), field(value, 1)});
        }
        product.regists.push_back(std::move(regist));
    }
}

} // namespace

std::string field(std::string_view value, std::size_t n)
{
    std::size_t start = 0;
    // Skips n commas; running out of commas first means the field does not exist. Example:
    // field("A,,,3", 3) is "3", and field("A,B", 5) is empty.
    for (std::size_t i = 0; i < n; ++i) {
        const std::size_t comma = value.find(',', start);
        if (comma == std::string_view::npos) {
            return {};
        }
        start = comma + 1;
    }
    // The last field runs to the end of the value.
    const std::size_t end = value.find(',', start);
    return std::string(
        value.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
}

int fieldNumber(std::string_view value, std::size_t n)
{
    const std::string text = field(value, n);
    // Leading blanks, tabs and one '+' are skipped by hand because from_chars accepts none of
    // them; it does accept a '-'.
    std::size_t at = text.find_first_not_of(" \t");
    if (at == std::string::npos) {
        return 0;
    }
    if (text[at] == '+') {
        ++at;
    }
    int number = 0;
    const auto result = std::from_chars(text.data() + at, text.data() + text.size(), number);
    // Text after the digits is ignored, while no digits or a number out of int range gives 0.
    // Example: " +12x" gives 12.
    return result.ec == std::errc{} ? number : 0;
}

DescriptionRead parseDescription(const platform::ProfileDocument& document)
{
    DescriptionRead read;
    const std::string name = readValue(document, "ToolInfo", "Name");
    // Without both a Name and a Group, the product stays empty, which marks the document as
    // rejected, and no messages are added.
    if (name.empty() || readValue(document, "ToolInfo", "Group").empty()) {
        return read;
    }
    ProductDescription product;
    product.identifier = field(name, 0);
    product.name = field(name, 1);
    product.group = readValue(document, "ToolInfo", "Group");
    product.agree = fieldNumber(readValue(document, "ToolInfo", "Agree"), 0);
    product.uninstaller = readValue(document, "ToolInfo", "UnInst");

    readList<ProductPart>(
        document, "Product", "Product", maxParts, "Too Many Product in ZEVSETUP.INI!", product.parts,
        [](const std::string& value) {
            // An empty field 6 means selected; otherwise any nonzero number selects. Example:
            // "C,,,4,,,0" gives name C, kind 4, not selected and not exclusive.
            const std::string selected = field(value, 6);
            return ProductPart{field(value, 0), fieldNumber(value, 3),
                               selected.empty() || fieldNumber(value, 6) != 0, fieldNumber(value, 7) != 0};
        },
        read.messages);
    readList<DirName>(
        document, "DirName", "Dir", maxDirNames, "Too Many Dir in ZEVSETUP.INI!", product.dirNames,
        [](const std::string& value) {
            return DirName{field(value, 0), field(value, 1)};
        },
        read.messages);
    readList<InfSect>(
        document, "InfSect", "InfSect", maxInfSects, "Too Many InfSect in ZEVSETUP.INI!", product.infSects,
        [](const std::string& value) {
            // Example: "1,B,,2,sub" gives part 1, section B, folder index 2 and subfolder sub;
            // field 2 is not read.
            return InfSect{fieldNumber(value, 0), field(value, 1), fieldNumber(value, 3), field(value, 4)};
        },
        read.messages);
    readList<IconEntry>(
        document, "ICON", "Icon", maxIcons, "Too Many Icon in ZEVSETUP.INI!", product.icons,
        [](const std::string& value) {
            return IconEntry{fieldNumber(value, 0), field(value, 1), fieldNumber(value, 2), field(value, 3)};
        },
        read.messages);
    // Messages therefore come in the order Product, Dir, InfSect, Icon, Regist.
    readRegists(document, product, read.messages);
    read.product = std::move(product);
    return read;
}

DescriptionRead readDescription(const std::filesystem::path& path)
{
    const auto loaded = platform::loadProfile(path);
    // A profile that fails to load gives a default result, whose empty product means rejected.
    if (loaded.status != platform::ProfileStatus::ok) {
        return {};
    }
    return parseDescription(loaded.document);
}

} // namespace torv::zarlin
