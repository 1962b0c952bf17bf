// The tool list's rules: indentation by depth, sizes with thousands
// separators, the tick rules between parents and children, the tools size.
#pragma once

#include "installers/package/install_list.h"

#include <cstdint>
#include <string>
#include <vector>

namespace torv::install {

// The depth of a product: the number of steps along the first-parent chain
// (bounded by the list's length, so a loop cannot hang).
[[nodiscard]] int productDepth(const std::vector<ToolProduct>& products, int index);

// The name as the list shows it: depth 0 alone, else (depth - 1) times five
// blanks, " +-- " and the name.
[[nodiscard]] std::string indentedName(const std::vector<ToolProduct>& products, int index);

// "1,234,567KB" for 1234567.
[[nodiscard]] std::string formatKb(std::uint64_t kb);
// The Size column: the formatted KB value, or "" for 0KB.
[[nodiscard]] std::string sizeColumn(const ToolProduct& product);

// The tick states after the user changed some: `shown` is the state last
// shown, `wanted` the list's state now. Products whose tick differs carry
// their change to their descendants and up their first-parent chain.
[[nodiscard]] std::vector<bool> applyTickChanges(const std::vector<ToolProduct>& products,
                                                 const std::vector<bool>& shown,
                                                 const std::vector<bool>& wanted);

// Sum of the KB values of the ticked products.
[[nodiscard]] std::uint64_t toolsSizeKb(const std::vector<ToolProduct>& products,
                                        const std::vector<bool>& ticks);

} // namespace torv::install
