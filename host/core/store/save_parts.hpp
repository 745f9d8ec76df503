#pragma once
// A save as parts: the page sends the texts of the parts it changed and names the others by their
// number in its previous save, so a change to one entry among thousands does not carry the whole
// document across the bridge. The host keeps the last save's parts to put the next one together.

#include <cstddef>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/json.hpp"

namespace tmr {

// The parts of the last save the page sent, whether or not writing it succeeded.
struct HeldSave {
  std::string id;                                         // empty: none held
  std::vector<std::shared_ptr<const std::string>> parts;  // shared: most stay from save to save
};

// Makes `held` save `id`, from its items (texts, or numbers of the parts of save `base`). False,
// and `held` emptied, when a number is used and `base` is not the held save, or when a number is
// out of range: only a save of texts alone can follow.
bool holdSave(HeldSave& held, std::string_view id, std::optional<std::string_view> base,
              std::span<const JsonListItem> items);

// The document text of the parts, one after another.
std::string joinParts(std::span<const std::shared_ptr<const std::string>> parts);

}  // namespace tmr
