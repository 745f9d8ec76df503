#pragma once
// Export: the save dialog's rules for a suggested name, the byte-order-mark rule, and the action
// that asks where to save and writes the file.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/base/platform.hpp"
#include "core/context/host_context.hpp"

namespace tmr {

inline constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";

// What follows the last "." after every "\" and "/"; "txt" when there is no such dot or nothing
// follows it.
std::string extensionOf(std::string_view name);

SaveDialogRequest exportDialogRequest(std::string_view suggestedName, const fs::path& folder,
                                      void* owner);

// The chosen path with ".ext" added when its file name has no extension of its own.
fs::path withDefaultExtension(const fs::path& chosen, std::string_view extension);

// The file's bytes: CSV files (by the path's name, any letter case) get a byte-order mark in
// front unless the text already starts with one; anything else is written unchanged.
std::string exportBytes(const fs::path& path, std::string_view text);

// The bytes of standard base64 text (RFC 4648, padded, no line breaks), or nothing when the text
// is not that. Files in an encoding of their own (Shift_JIS) come from the page this way.
std::optional<std::string> decodeBase64(std::string_view text);

// The export callback's message: [true] or [false].
std::string exportedCallback(bool written);

// Asks where to save, writes the file and answers the page; a cancelled dialog gets no answer.
// `verbatim`: the content is the file's bytes as they are (no byte-order mark added).
void exportFile(const HostContext& host, std::string suggestedName, std::string content,
                bool verbatim = false);

}  // namespace tmr
