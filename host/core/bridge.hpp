#pragma once
// The page bridge on the host side: the bridge script, the message handler and the page callbacks.

#include <string>
#include <string_view>

#include "host_context.hpp"
#include "outcome.hpp"

namespace tmr {

// "window.__STORE__ = " + the document text + ";\n" + the body.
std::string bridgeScript(std::string_view document, std::string_view body);

std::string savedCallback(const Outcome& outcome);

// Carries out one bridge message; anything undecodable or unknown is ignored without an answer.
void onMessage(const HostContext& host, std::string_view text);

// Writes the document and the day's backup, then posts the save callback. After a successful save
// a reload of the page receives the saved document.
void save(const HostContext& host, std::string_view document);

// Shows records.json in the file manager, or the data folder before the first save.
void reveal(const HostContext& host);

}  // namespace tmr
