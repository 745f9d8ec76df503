#pragma once
// The bridge's evidence actions: attaching files through the open dialog, opening, retiring and
// checking them, and the page callbacks that answer.

#include <string>
#include <string_view>
#include <vector>

#include "core/context/host_context.hpp"
#include "core/evidence/evidence_store.hpp"

namespace tmr {

// The attach callback's message: [req, [files]], or [req, null, message].
std::string attachedCallback(std::string_view request, const AttachResult& result);

// The check callback's message: [{checked, changed, missing}].
std::string verifiedCallback(const VerifyResult& result);

// Asks for files and copies them in; the answer names the page's request. A cancelled dialog
// answers with an empty list.
void attachEvidence(const HostContext& host, std::string request, AttachFields fields);

// Opens the file with its default application; a path outside 証憑 is ignored, and the page
// hears of an evidence path whose file is not there.
void openEvidence(const HostContext& host, std::string_view path);

// Tells the page which of the paths name no file in 証憑: [[paths], true].
void missingEvidence(const HostContext& host, const std::vector<std::string>& paths);

// Moves the file to 証憑/削除済み; anything that is not an evidence file is ignored.
void retireEvidence(const HostContext& host, std::string_view path);

void verifyEvidence(const HostContext& host);

}  // namespace tmr
