#include "core/store/save_parts.hpp"

namespace tmr {

bool holdSave(HeldSave& held, std::string_view id, std::optional<std::string_view> base,
              std::span<const JsonListItem> items) {
  const bool known = base && !held.id.empty() && *base == held.id;
  std::vector<std::shared_ptr<const std::string>> parts;
  parts.reserve(items.size());
  for (const JsonListItem& item : items) {
    if (!item.isNumber) {
      parts.push_back(std::make_shared<const std::string>(item.text));
    } else if (known && item.number < held.parts.size()) {
      parts.push_back(held.parts[item.number]);
    } else {
      held = {};
      return false;
    }
  }
  held.id = id;
  held.parts = std::move(parts);
  return true;
}

std::string joinParts(std::span<const std::shared_ptr<const std::string>> parts) {
  std::size_t size = 0;
  for (const auto& part : parts) size += part->size();
  std::string text;
  text.reserve(size);
  for (const auto& part : parts) text += *part;
  return text;
}

}  // namespace tmr
