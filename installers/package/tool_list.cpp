/*
 * Implements the tool list's rules over a vector of ToolProduct, whose parents and children hold
 * indices into that same vector. Out-of-range indices are ignored. Walks up the first-parent chain
 * stop after as many steps as there are products, so a cycle cannot loop forever. applyTickChanges
 * finds products whose tick changed and spreads each change down to all descendants and up the
 * first-parent chain. The display helpers indent names by the depth of that chain and format sizes
 * as KB with thousands separators.
 */
#include "installers/package/tool_list.h"

#include <cstddef>
#include <deque>

namespace torv::install {

namespace {

bool validIndex(const std::vector<ToolProduct>& products, int index)
{
    return index >= 0 && static_cast<std::size_t>(index) < products.size();
}

// Every descendant of `index` (breadth first through the child lists) set to `tick`.
void setDescendants(const std::vector<ToolProduct>& products, int index, bool tick, std::vector<bool>& state)
{
    // visited keeps a product reached by two paths, or a child list looping back, from being
    // queued twice. The start product itself is never written, only its descendants.
    std::vector<bool> visited(products.size(), false);
    std::deque<int> queue{index};
    visited[static_cast<std::size_t>(index)] = true;
    while (!queue.empty()) {
        int at = queue.front();
        queue.pop_front();
        for (int child : products[static_cast<std::size_t>(at)].children) {
            if (validIndex(products, child) && !visited[static_cast<std::size_t>(child)]) {
                visited[static_cast<std::size_t>(child)] = true;
                state[static_cast<std::size_t>(child)] = tick;
                queue.push_back(child);
            }
        }
    }
}

int firstParent(const std::vector<ToolProduct>& products, int index)
{
    const std::vector<int>& parents = products[static_cast<std::size_t>(index)].parents;
    // Only the first parent counts, for depth, indentation and tick propagation alike. A first
    // parent that is out of range ends the chain as if there were none.
    return parents.empty() || !validIndex(products, parents.front()) ? -1 : parents.front();
}

void tickAncestors(const std::vector<ToolProduct>& products, int index, std::vector<bool>& state)
{
    // Ticking a nested product also ticks each first-parent ancestor that leads to it.
    int at = firstParent(products, index);
    for (std::size_t steps = 0; at >= 0 && steps < products.size(); ++steps) {
        state[static_cast<std::size_t>(at)] = true;
        at = firstParent(products, at);
    }
}

bool anyChildTicked(const ToolProduct& product, const std::vector<ToolProduct>& products,
                    const std::vector<bool>& state)
{
    for (int child : product.children) {
        if (validIndex(products, child) && state[static_cast<std::size_t>(child)]) {
            return true;
        }
    }
    return false;
}

void untickAncestors(const std::vector<ToolProduct>& products, int index, std::vector<bool>& state)
{
    int at = firstParent(products, index);
    for (std::size_t steps = 0; at >= 0 && steps < products.size(); ++steps) {
        // The walk stops at the first ancestor that still has a ticked child. Example: A has
        // children B and C, both ticked; unticking B leaves A ticked because C is. Had C been
        // unticked too, A is unticked and the walk moves on to A's parent.
        if (anyChildTicked(products[static_cast<std::size_t>(at)], products, state)) {
            return;
        }
        state[static_cast<std::size_t>(at)] = false;
        at = firstParent(products, at);
    }
}

} // namespace

int productDepth(const std::vector<ToolProduct>& products, int index)
{
    int depth = 0;
    // An invalid index gives depth 0.
    int at = validIndex(products, index) ? firstParent(products, index) : -1;
    for (std::size_t steps = 0; at >= 0 && steps < products.size(); ++steps) {
        ++depth;
        at = firstParent(products, at);
    }
    return depth;
}

std::string indentedName(const std::vector<ToolProduct>& products, int index)
{
    int depth = productDepth(products, index);
    // products is indexed directly here, so index must be valid.
    const std::string& name = products[static_cast<std::size_t>(index)].name;
    if (depth == 0) {
        return name;
    }
    std::string text;
    // Depth 1 gives " +-- name"; depth 2 adds five blanks in front of that.
    for (int i = 1; i < depth; ++i) {
        text += "     ";
    }
    return text + " +-- " + name;
}

std::string formatKb(std::uint64_t kb)
{
    std::string digits = std::to_string(kb);
    std::string text;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        // A comma goes before each digit whose count of remaining digits is a multiple of three.
        // For "1234567", commas go before i=1 (6 left) and i=4 (3 left), giving "1,234,567".
        if (i > 0 && (digits.size() - i) % 3 == 0) {
            text += ',';
        }
        text += digits[i];
    }
    return text + "KB";
}

std::string sizeColumn(const ToolProduct& product)
{
    std::uint64_t kb = 0;
    for (char c : product.sizeKb) {
        // sizeKb is read as decimal digits, one character at a time. An empty sizeKb gives 0, so
        // the column is blank.
        kb = kb * 10 + static_cast<std::uint64_t>(c - '0');
    }
    std::string text = formatKb(kb);
    return text == "0KB" ? std::string() : text;
}

std::vector<bool> applyTickChanges(const std::vector<ToolProduct>& products, const std::vector<bool>& shown,
                                   const std::vector<bool>& wanted)
{
    // wanted is padded with false, or cut, to the number of products. state starts from it, so
    // unchanged products keep their wanted tick. Changes are applied in index order, so a later
    // product's change can overwrite an earlier one's effect on shared relatives.
    std::vector<bool> target = wanted;
    target.resize(products.size(), false);
    std::vector<bool> state = target;
    // A product beyond the length of shown is never treated as changed.
    for (std::size_t i = 0; i < products.size() && i < shown.size(); ++i) {
        if (target[i] == shown[i]) {
            continue;
        }
        int index = static_cast<int>(i);
        setDescendants(products, index, target[i], state);
        if (target[i]) {
            tickAncestors(products, index, state);
        } else {
            untickAncestors(products, index, state);
        }
    }
    return state;
}

std::uint64_t toolsSizeKb(const std::vector<ToolProduct>& products, const std::vector<bool>& ticks)
{
    std::uint64_t total = 0;
    for (std::size_t i = 0; i < products.size() && i < ticks.size(); ++i) {
        if (ticks[i]) {
            std::uint64_t kb = 0;
            // The digit parsing is the same as in sizeColumn. Products past the end of ticks are
            // not counted.
            for (char c : products[i].sizeKb) {
                kb = kb * 10 + static_cast<std::uint64_t>(c - '0');
            }
            total += kb;
        }
    }
    return total;
}

} // namespace torv::install
