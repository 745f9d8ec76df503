#pragma once
// The page bridge on the host side: the bridge script, the message handler and the page callbacks.

#include <string>
#include <string_view>
#include <vector>

#include "core/base/json.hpp"
#include "core/base/outcome.hpp"
#include "core/context/host_context.hpp"

namespace tmr {

// The document-creation scripts: "window.__STORE__ = " + the document text + ";\n", then the body.
// The store is a program of its own because JavaScriptCore parses a lone assignment of a JSON
// literal far faster than the same literal inside a larger program. The document's own buffer
// becomes the store script: a records.json of ten megabytes is not copied again.
std::vector<std::string> bridgeScripts(std::string document, std::string_view body);

// The save callback's message: [true], or [false, the error's text].
std::string savedCallback(const Outcome& outcome);

// A save whose text is not a store document is written nowhere; the page is told so with
// [false, this text, the save's id ("" for a whole text)], and may send the whole document again.
inline constexpr std::string_view kRefusedSave =
    "保存する内容が記録の形になっていなかったため、書き込みませんでした";
std::string refusedCallback(std::string_view id);

// Carries out one bridge message; anything undecodable or unknown is ignored without an answer.
void onMessage(const HostContext& host, std::string_view text);

// Writes the document and the day's backup (on the save queue when there is one, after the saves
// before it), then posts the save callback. After a successful save a reload of the page receives
// the saved document.
void save(const HostContext& host, std::string document);

// A save sent as parts (`parts`, with `id` and `base`; see save_parts.hpp). One the host cannot put
// together is not written: the page is asked for the whole document instead. Without `write` (the
// "hold" message) the parts are only kept for later saves to build on.
void saveParts(const HostContext& host, const JsonObject& message, bool write);

// Shows records.json in the file manager, or the data folder before the first save.
void reveal(const HostContext& host);

}  // namespace tmr
