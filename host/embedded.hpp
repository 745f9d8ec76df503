#pragma once
// Files the build carries inside the executable (generated sources).

#include <string_view>

namespace tmr::embedded {

std::string_view page();        // the built page file
std::string_view bridgeBody();  // bridge/bridge.js
std::string_view icon16();
std::string_view icon32();
std::string_view icon48();
std::string_view icon64();
std::string_view icon256();

}  // namespace tmr::embedded
