#pragma once
// Texts are UTF-8 everywhere in the host; they become paths, and paths become texts, only here.
// On Windows a path holds UTF-16 and a plain std::string would go through the ANSI code page, so
// "タマリノデータ" must never reach a path any other way.

#include <filesystem>
#include <string>
#include <string_view>

namespace tmr {

namespace fs = std::filesystem;

fs::path pathFromUtf8(std::string_view text);

// The path in UTF-8 with the platform's own separators.
std::string utf8Of(const fs::path& path);

// The file-name part in UTF-8.
inline std::string utf8NameOf(const fs::path& path) { return utf8Of(path.filename()); }

}  // namespace tmr
