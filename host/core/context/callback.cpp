#include "core/context/callback.hpp"

namespace tmr {

std::string_view callbackName(Callback callback) {
  switch (callback) {
    case Callback::saved:
      return "__nativeSaved";
    case Callback::saveWhole:
      return "__nativeSaveWhole";
    case Callback::exported:
      return "__nativeExported";
    case Callback::attached:
      return "__nativeAttached";
    case Callback::verified:
      return "__nativeVerified";
    case Callback::fullProgress:
      return "__nativeFullProgress";
    case Callback::fullBackedUp:
      return "__nativeFullBackedUp";
    case Callback::fullChecked:
      return "__nativeFullChecked";
    case Callback::fullRestored:
      return "__nativeFullRestored";
    case Callback::evidenceMissing:
      return "__nativeEvidenceMissing";
  }
  return {};
}

std::string callbackMessage(Callback callback, std::string_view arguments) {
  std::string message = "{\"callback\":\"";
  message += callbackName(callback);
  message += "\",\"args\":[";
  message += arguments;
  message += "]}";
  return message;
}

}  // namespace tmr
