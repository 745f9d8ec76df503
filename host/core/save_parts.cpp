#include "save_parts.hpp"

namespace tmr {

std::optional<std::string> assembleSave(HeldSave& held, std::string_view id,
                                        std::optional<std::string_view> base,
                                        std::span<const JsonListItem> items) {
  const bool known = base && !held.id.empty() && *base == held.id;
  std::vector<std::shared_ptr<const std::string>> parts;
  parts.reserve(items.size());
  std::size_t size = 0;
  for (const JsonListItem& item : items) {
    if (!item.isNumber) {
      parts.push_back(std::make_shared<const std::string>(item.text));
    } else if (known && item.number < held.parts.size()) {
      parts.push_back(held.parts[item.number]);
    } else {
      held = {};
      return std::nullopt;
    }
    size += parts.back()->size();
  }
  std::string text;
  text.reserve(size);
  for (const auto& part : parts) text += *part;
  held.id = id;
  held.parts = std::move(parts);
  return text;
}

}  // namespace tmr
