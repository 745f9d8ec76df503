#pragma once
// Host-to-page callbacks travel as data: a name from a fixed list and the arguments as a JSON
// array, so the page never has to run script text from the host and its content security policy
// can forbid eval. The bridge script holds the same list and calls the page's function.

#include <string>
#include <string_view>

namespace tmr {

enum class Callback {
  saved,
  saveWhole,
  exported,
  attached,
  verified,
  fullProgress,
  fullBackedUp,
  fullChecked,
  fullRestored,
  evidenceMissing
};

// The page's global function the callback calls, such as "__nativeSaved".
std::string_view callbackName(Callback callback);

// {"callback":"__nativeSaved","args":[true]}; `arguments` is the JSON text of the array's items,
// separated by commas (empty for none).
std::string callbackMessage(Callback callback, std::string_view arguments);

}  // namespace tmr
