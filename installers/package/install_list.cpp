/*
 * Reads an install list into an `InstallList`. `parseInstallList` parses the bytes once as a
 * profile and bundles that document, the raw bytes, the folder, the language, the loader and the
 * output list into a `Reader`. It then runs `readCd`, `readPackages` (each [Package] line leads to
 * `Product<package>_<n>` sections), `checkIndices`, and, in the device layout only,
 * `readDeviceProducts`, which loads each [DF] folder's description file. Any step that fails
 * appends a message, clears `ok` and stops the chain, and a failed read always ends its messages
 * with "ReadIni Error".
 */
#include "installers/package/install_list.h"

#include "installers/package/install_texts.h"
#include "installers/package/raw_section.h"
#include "platform/files/atomic_file.h"
#include "platform/files/file_lookup.h"
#include "platform/profile/profile_file.h"

#include <algorithm>
#include <cstdint>
#include <limits>

namespace torv::install {

namespace {

using platform::Language;
using platform::ProfileDocument;

struct Reader {
    const ProfileDocument& doc;
    // The raw bytes are kept because [Package] and [DF] are read as plain lines through
    // `rawSectionLines`, not as key=value pairs.
    std::string_view bytes;
    std::filesystem::path baseDir;
    Language language;
    const ProfileLoader& loader;
    InstallList& list;

    // A value that is missing or empty reads as absent.
    [[nodiscard]] std::string value(std::string_view section, std::string_view key) const
    {
        // A default of "" means a missing key and an empty value look the same to every caller.
        return doc.text(section, key, "");
    }
    // Plain key first, then key + "_eg" or "_jp".
    [[nodiscard]] std::string langValue(std::string_view section, std::string_view key) const
    {
        std::string plain = value(section, key);
        if (!plain.empty()) {
            return plain;
        }
        // For example, with English, key "Product" falls back to "Product_eg". A non-empty plain
        // key always wins.
        std::string suffixed = std::string(key) + (language == Language::english ? "_eg" : "_jp");
        return value(section, suffixed);
    }
    void fail(std::string message)
    {
        // `fail` does not stop anything by itself; each caller returns false right after calling
        // it.
        list.messages.push_back(std::move(message));
        list.ok = false;
    }
};

// Bytes as given in FileSize, in KB (bytes / 1000), as a decimal string.
std::string kilobytes(std::string_view text)
{
    // Only the leading digits count, and the value saturates instead of wrapping. "123456" gives
    // "123", "999" gives "0", and "abc" gives "0". Once the value reaches `UINT64_MAX`, the
    // overflow test stays true and the value stays saturated.
    text = platform::trimBlanks(text);
    std::uint64_t bytes = 0;
    for (char c : text) {
        if (c < '0' || c > '9') {
            break;
        }
        auto digit = static_cast<std::uint64_t>(c - '0');
        bytes = bytes > (UINT64_MAX - digit) / 10 ? UINT64_MAX : bytes * 10 + digit;
    }
    return std::to_string(bytes / 1000);
}

// A comma-separated index list, offset by the package's first index.
std::vector<int> indexList(std::string_view text, int first)
{
    // Empty text gives no indices. Otherwise each comma-separated piece adds one entry; for
    // example, "0,2" with `first` 5 gives {5, 7}.
    std::vector<int> indices;
    if (text.empty()) {
        return indices;
    }
    std::size_t start = 0;
    while (true) {
        std::size_t comma = text.find(',', start);
        std::string_view piece =
            text.substr(start, comma == std::string_view::npos ? text.npos : comma - start);
        // Summed wide and held inside int: a number near the limit plus the package's
        // offset names no product, and the index check refuses it.
        std::int64_t index = std::int64_t{leadingNumber(piece)} + first;
        indices.push_back(static_cast<int>(std::clamp<std::int64_t>(index, std::numeric_limits<int>::min(),
                                                                    std::numeric_limits<int>::max())));
        if (comma == std::string_view::npos) {
            break;
        }
        start = comma + 1;
    }
    return indices;
}

[[nodiscard]] bool readCd(Reader& reader)
{
    InstallList& list = reader.list;
    // BASE is the one required [CD] key; without it nothing else is read.
    list.base = reader.value("CD", "BASE");
    if (list.base.empty()) {
        reader.fail(std::string(noBaseText));
        return false;
    }
    std::string zarlin = reader.value("CD", "ZARLIN");
    if (!zarlin.empty()) {
        // ZARLIN is only checked here for a resolvable path; the tool-only layout skips the check
        // because the value is empty.
        platform::DataPath checked = platform::resolveDataPath(reader.baseDir, zarlin);
        if (!checked.path) {
            reader.fail("INSTALL.INI: ZARLIN=" + zarlin + ": " + checked.error);
            return false;
        }
    }
    list.zarlin = zarlin;
    // Any non-empty TK value turns preselection on.
    list.preselectFirstDevice = !reader.value("CD", "TK").empty();
    int column = reader.doc.integer("CD", "ProductColumnSize", 300);
    // Out-of-range widths fall back to the default, so 0 or 600 both give 300.
    list.productColumnSize = column >= 1 && column <= 500 ? column : 300;
    std::string root = reader.value("CD", "ToolRoot");
    list.toolRoot = root.empty() ? std::string("Program Files") : root;
    return true;
}

[[nodiscard]] bool readProduct(Reader& reader, std::int32_t package, int index, int first, bool useDefaults,
                               ToolProduct& product)
{
    // For example, package 3, product 0 reads section "Product3_0".
    std::string section = "Product" + std::to_string(package) + "_" + std::to_string(index);
    product.name = reader.langValue(section, "Product");
    // A missing name is the normal end of the package's products. It returns false without
    // failing, so `list.ok` stays true.
    if (product.name.empty()) {
        return false;
    }
    std::string size = reader.langValue(section, "FileSize");
    if (size.empty()) {
        reader.fail(std::string(noFileSizeText));
        return false;
    }
    product.package = package;
    product.sizeKb = kilobytes(size);
    // Package Default=0 leaves every product unticked. Otherwise an empty DefaultFlag or "1" ticks
    // the product and any other value does not.
    std::string flag = useDefaults ? reader.langValue(section, "DefaultFlag") : std::string("0");
    product.ticked = useDefaults ? (flag.empty() || flag == "1") : false;
    // The file's indices count within the package, and `first` turns them into positions in
    // `list.products`.
    product.parents = indexList(reader.langValue(section, "PProduct"), first);
    product.children = indexList(reader.langValue(section, "SubProduct"), first);
    // Explanation lines run Explain0, Explain1, … up to the first empty one, so a gap ends the
    // text.
    for (int line = 0;; ++line) {
        std::string text = reader.value(section, "Explain" + std::to_string(line));
        if (text.empty()) {
            break;
        }
        product.explanation += text + "\r\n";
    }
    return true;
}

[[nodiscard]] bool readPackage(Reader& reader, std::int32_t package)
{
    InstallList& list = reader.list;
    std::string section = "Package" + std::to_string(package);
    std::string path = reader.value(section, "Path");
    if (path.empty()) {
        reader.fail(std::string(noPathText));
        return false;
    }
    platform::DataPath folder = platform::resolveDataPath(reader.baseDir, path);
    if (!folder.path) {
        reader.fail("INSTALL.INI: [" + section + "] Path=" + path + ": " + folder.error);
        return false;
    }
    std::string menu = reader.value(section, "Menu");
    bool useDefaults = reader.value(section, "Default") != "0";
    // The number of products already read is this package's first global index.
    int first = static_cast<int>(list.products.size());
    for (int index = 0;; ++index) {
        ToolProduct product;
        if (!readProduct(reader, package, index, first, useDefaults, product)) {
            // `list.ok` tells the two reasons apart: a normal end of products returns true, and a
            // FileSize failure returns false.
            return list.ok;
        }
        // The check comes before the push, so at most `maxProducts` (200) products are kept and
        // the 201st fails the read.
        if (list.products.size() >= maxProducts) {
            reader.fail("INSTALL.INI: more than " + std::to_string(maxProducts) + " products");
            return false;
        }
        // Only the package's first product carries its folder and Menu (default "0"); `runPackage`
        // reads them from there.
        if (index == 0) {
            product.folder = *folder.path;
            product.menu = menu.empty() ? std::string("0") : menu;
        }
        list.products.push_back(std::move(product));
    }
}

// Every parent and child index names a product of the list, and no product
// is its own ancestor along the first-parent chain.
[[nodiscard]] bool checkIndices(Reader& reader)
{
    const std::vector<ToolProduct>& products = reader.list.products;
    int count = static_cast<int>(products.size());
    for (const ToolProduct& product : products) {
        for (const std::vector<int>* indices : {&product.parents, &product.children}) {
            for (int index : *indices) {
                if (index < 0 || index >= count) {
                    reader.fail("INSTALL.INI: product \"" + product.name + "\" names product " +
                                std::to_string(index) + ", which does not exist");
                    return false;
                }
            }
        }
    }
    // Every index is valid now: walk each first-parent chain.
    for (int i = 0; i < count; ++i) {
        int at = i;
        // An acyclic chain among `count` products makes at most `count` − 1 moves, so reaching
        // `count` steps proves a cycle. For example, two products that are each other's first
        // parent: the moves at steps 0 and 1 pass, and step 2 fails. Only the first parent of each
        // product is followed.
        for (int steps = 0; !products[static_cast<std::size_t>(at)].parents.empty(); ++steps) {
            at = products[static_cast<std::size_t>(at)].parents.front();
            if (steps >= count) {
                reader.fail("INSTALL.INI: product \"" + products[static_cast<std::size_t>(i)].name +
                            "\" is its own parent");
                return false;
            }
        }
    }
    return true;
}

[[nodiscard]] bool readPackages(Reader& reader)
{
    // `ok` is set first because `readPackage` reports a normal end by returning `list.ok`, which
    // starts out false.
    reader.list.ok = true;
    for (const std::string& line : rawSectionLines(reader.bytes, "Package")) {
        // Lines starting with ';' are comments; every other line's leading number is the package
        // number.
        if (line.front() == ';') {
            continue;
        }
        if (!readPackage(reader, leadingNumber(line))) {
            return false;
        }
    }
    // Indices are checked only after every package is read, because a parent or child may name a
    // product of a later package.
    return checkIndices(reader);
}

// The description file of a [DF] folder: "__CSETUP.INI" first in English.
[[nodiscard]] bool findDescription(Reader& reader, const std::filesystem::path& folder,
                                   std::filesystem::path& file, ProfileDocument& description)
{
    // In English, __CSETUP.INI counts only if it has a [ToolInfo] Name; otherwise reading falls
    // through to ZEVSETUP.INI, which Japanese always uses.
    if (reader.language == Language::english) {
        if (auto english = platform::findFileAnyCase(folder, "__CSETUP.INI")) {
            description = reader.loader(*english);
            if (!description.text("ToolInfo", "Name", "").empty()) {
                file = *english;
                return true;
            }
        }
    }
    auto found = platform::findFileAnyCase(folder, "ZEVSETUP.INI");
    file = found ? *found : folder / "ZEVSETUP.INI";
    // The loader is not called for a missing file. The empty document then fails the Name check,
    // and `file` still holds the expected path.
    description = found ? reader.loader(*found) : ProfileDocument{};
    if (description.text("ToolInfo", "Name", "").empty()) {
        reader.fail(std::string(noDfFileText));
        return false;
    }
    return true;
}

[[nodiscard]] bool readDevices(Reader& reader, const ProfileDocument& description, int productNumber,
                               std::vector<std::string>& devices)
{
    // Sections Regist0, Regist1, … are read up to the first without a Regist value. Inside each,
    // Key1, Key2, … are read up to the first empty key.
    for (int n = 0;; ++n) {
        std::string section = "Regist" + std::to_string(n);
        if (description.text(section, "Regist", "").empty()) {
            return true;
        }
        for (int k = 1;; ++k) {
            std::string key = description.text(section, "Key" + std::to_string(k), "");
            if (key.empty()) {
                break;
            }
            std::size_t comma = key.find(',');
            if (comma == std::string::npos) {
                reader.fail(std::string(illegalKeyText) + key);
                return false;
            }
            std::string name = key.substr(0, comma);
            // Names are de-duplicated within one product only, so `deviceIndex` can hold the same
            // name for several products.
            if (std::find(devices.begin(), devices.end(), name) == devices.end()) {
                devices.push_back(name);
                reader.list.deviceIndex.push_back(DeviceIndexEntry{name, productNumber});
            }
        }
    }
}

[[nodiscard]] bool readDeviceProduct(Reader& reader, const std::string& line)
{
    // For example, "DEV\A;Board A" gives the folder "DEV\A" and the label "Board A"; a line with
    // no ';' gives an empty label.
    std::size_t semicolon = line.find(';');
    std::string folderText = line.substr(0, semicolon);
    DeviceProduct product;
    product.label = semicolon == std::string::npos ? std::string() : line.substr(semicolon + 1);
    platform::DataPath folder = platform::resolveDataPath(reader.baseDir, folderText);
    if (!folder.path) {
        reader.fail("INSTALL.INI: [DF] " + folderText + ": " + folder.error);
        return false;
    }
    ProfileDocument description;
    if (!findDescription(reader, *folder.path, product.descriptionFile, description)) {
        return false;
    }
    std::string name = description.text("ToolInfo", "Name", "");
    std::size_t comma = name.find(',');
    if (comma == std::string::npos) {
        reader.fail(std::string(illegalNameText) + name);
        return false;
    }
    // For example, Name "x,Board" gives the display name "Board"; only the first comma splits.
    product.displayName = name.substr(comma + 1);
    std::vector<std::string> devices;
    // The current count is the index this product takes at the push below, so index entries point
    // at it.
    if (!readDevices(reader, description, static_cast<int>(reader.list.deviceProducts.size()), devices)) {
        return false;
    }
    product.deviceText = deviceText(devices);
    reader.list.deviceProducts.push_back(std::move(product));
    return true;
}

[[nodiscard]] bool readDeviceProducts(Reader& reader)
{
    for (const std::string& line : rawSectionLines(reader.bytes, "DF")) {
        if (line.front() == ';') {
            continue;
        }
        if (!readDeviceProduct(reader, line)) {
            return false;
        }
    }
    return true;
}

ProfileDocument loadDocument(const std::filesystem::path& path)
{
    // Only the document is kept; `loadProfile`'s other results are dropped.
    return platform::loadProfile(path).document;
}

} // namespace

std::string deviceText(const std::vector<std::string>& devices)
{
    // For example, five names A–E give " ", then A–D each padded to 14 characters, then "\r\n ",
    // then E padded. Names of 14 or more characters are kept whole.
    std::string text = " ";
    for (std::size_t i = 0; i < devices.size(); ++i) {
        std::string name = devices[i];
        if (name.size() < 14) {
            name.append(14 - name.size(), ' ');
        }
        text += name;
        if (i % 4 == 3) {
            text += "\r\n ";
        }
    }
    return text;
}

std::optional<std::filesystem::path> findInstallList(const std::filesystem::path& baseDir, Language language)
{
    // INSTALL.INI wins in both languages; the language only picks the fallback file.
    if (auto plain = platform::findFileAnyCase(baseDir, "INSTALL.INI")) {
        return plain;
    }
    return platform::findFileAnyCase(baseDir,
                                     language == Language::english ? "INSTALL_E.INI" : "INSTALL_J.INI");
}

InstallList parseInstallList(std::string_view bytes, const std::filesystem::path& baseDir, Language language,
                             const ProfileLoader& loader)
{
    InstallList list;
    ProfileDocument doc = ProfileDocument::parse(bytes);
    Reader reader{doc, bytes, baseDir, language, loader, list};
    bool ok = readCd(reader) && readPackages(reader);
    if (!ok) {
        // A failed read keeps no partial product list.
        list.products.clear();
    }
    // [DF] is read only in the device layout and only after the tool part succeeded.
    if (ok && list.deviceLayout()) {
        ok = readDeviceProducts(reader);
    }
    list.ok = ok;
    if (!ok) {
        // "ReadIni Error" goes after the specific messages, so it is always the last one.
        list.messages.emplace_back(readIniErrorText);
    }
    return list;
}

InstallList readInstallList(const std::filesystem::path& baseDir, Language language)
{
    std::optional<std::filesystem::path> file = findInstallList(baseDir, language);
    // With no file, `file` stays empty and `ok` keeps its default of false.
    if (!file) {
        InstallList list;
        list.messages.emplace_back(readIniErrorText);
        return list;
    }
    platform::FileBytes bytes = platform::readWholeFile(*file, platform::profileSizeLimit);
    if (bytes.status != platform::FileReadStatus::ok) {
        InstallList list;
        list.file = *file;
        // An oversize file and an unreadable file get different messages, and both are followed by
        // "ReadIni Error".
        list.messages.push_back(file->string() + (bytes.status == platform::FileReadStatus::tooLarge
                                                      ? ": file too large"
                                                      : ": cannot be read"));
        list.messages.emplace_back(readIniErrorText);
        return list;
    }
    InstallList list = parseInstallList(bytes.bytes, baseDir, language, loadDocument);
    list.file = *file;
    return list;
}

} // namespace torv::install
