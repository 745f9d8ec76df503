#include "core/bridge/export_file.hpp"

#include <algorithm>
#include <cctype>

#include "core/context/callback.hpp"
#include "core/files/file_io.hpp"
#include "core/files/paths.hpp"

namespace tmr {

namespace {

std::string upperAscii(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  return text;
}

std::string lowerAscii(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

// The extension as the dialog rule finds it, empty when there is none.
std::string_view rawExtension(std::string_view name) {
  std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos) return {};
  std::size_t separator = name.find_last_of("\\/");
  if (separator != std::string_view::npos && separator > dot) return {};
  return name.substr(dot + 1);
}

}  // namespace

std::string extensionOf(std::string_view name) {
  std::string_view extension = rawExtension(name);
  return extension.empty() ? std::string("txt") : std::string(extension);
}

SaveDialogRequest exportDialogRequest(std::string_view suggestedName, const fs::path& folder,
                                      void* owner) {
  std::string extension = extensionOf(suggestedName);
  SaveDialogRequest request;
  request.owner = owner;
  request.title = "書き出す場所を選ぶ";
  request.folder = folder;
  request.suggestedName = std::string(suggestedName);
  request.filters = {{upperAscii(extension) + " ファイル", "*." + extension},
                     {"すべてのファイル", "*.*"}};
  request.defaultExtension = extension;
  return request;
}

fs::path withDefaultExtension(const fs::path& chosen, std::string_view extension) {
  std::string name = utf8NameOf(chosen);
  if (name.empty() || !rawExtension(name).empty()) return chosen;
  fs::path result = chosen;
  if (name.back() != '.') result += ".";
  result += pathFromUtf8(extension);
  return result;
}

std::string exportBytes(const fs::path& path, std::string_view text) {
  bool csv = lowerAscii(utf8Of(path)).ends_with(".csv");
  if (csv && !text.starts_with(kUtf8Bom)) {
    std::string bytes;
    bytes.reserve(kUtf8Bom.size() + text.size());
    bytes += kUtf8Bom;
    bytes += text;
    return bytes;
  }
  return std::string(text);
}

std::optional<std::string> decodeBase64(std::string_view text) {
  if (text.size() % 4 != 0) return std::nullopt;
  auto value = [](char c) -> int {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
  };
  std::string bytes;
  bytes.reserve(text.size() / 4 * 3);
  for (std::size_t i = 0; i < text.size(); i += 4) {
    const bool last = i + 4 == text.size();
    int v[4];
    int pad = 0;
    for (int k = 0; k < 4; ++k) {
      const char c = text[i + k];
      if (c == '=' && last && k >= 2) {
        ++pad;
        v[k] = 0;
        continue;
      }
      if (pad > 0) return std::nullopt;  // a letter after padding
      v[k] = value(c);
      if (v[k] < 0) return std::nullopt;
    }
    const unsigned n =
        (unsigned(v[0]) << 18) | (unsigned(v[1]) << 12) | (unsigned(v[2]) << 6) | unsigned(v[3]);
    bytes += static_cast<char>((n >> 16) & 0xFF);
    if (pad < 2) bytes += static_cast<char>((n >> 8) & 0xFF);
    if (pad < 1) bytes += static_cast<char>(n & 0xFF);
  }
  return bytes;
}

std::string exportedCallback(bool written) {
  return callbackMessage(Callback::exported, written ? "true" : "false");
}

void exportFile(const HostContext& host, std::string suggestedName, std::string content,
                bool verbatim) {
  const DialogKind kind = exportKind(suggestedName);
  FolderMemory* memory = host.folderMemory;
  const fs::path folder = memory ? memory->folderFor(kind, host.dataFolder) : host.dataFolder;
  SaveDialogRequest request = exportDialogRequest(suggestedName, folder, host.view.windowHandle());
  View& view = host.view;
  host.services.saveDialog(
      request,
      [&view, memory, kind, content = std::move(content), verbatim](std::optional<fs::path> path) {
        if (!path) return;
        if (memory) memory->chose(kind, path->parent_path());
        bool written = !writeFile(*path, verbatim ? content : exportBytes(*path, content));
        view.send(exportedCallback(written));
      });
}

}  // namespace tmr
