/*
 * Spells a code id as text by climbing its parent links, then writing the node pairs from first
 * event to last.
 */
#include "counting/engine/code_trie.h"

#include <algorithm>

std::string CodeTrie::text(uint32_t id) const {
  std::vector<uint32_t> path;
  for (; id != kEmptyCode; id = codes_[id].parent) path.push_back(id);
  std::string result;
  for (auto step = path.rbegin(); step != path.rend(); ++step) {
    result += std::to_string(codes_[*step].low);
    result += std::to_string(codes_[*step].high);
  }
  return result;
}
