#include "core/evidence/evidence.hpp"

#include "core/base/json.hpp"
#include "core/context/callback.hpp"

namespace tmr {

std::string attachedCallback(std::string_view request, const AttachResult& result) {
  std::string arguments = jsonStringLiteral(request);
  if (result.error) {
    return callbackMessage(Callback::attached,
                           arguments + ",null," + jsonStringLiteral(result.error->text));
  }
  arguments += ",[";
  bool first = true;
  for (const EvidenceFile& file : result.files) {
    if (!first) arguments += ",";
    first = false;
    arguments += "{\"path\":" + jsonStringLiteral(file.path) +
                 ",\"name\":" + jsonStringLiteral(file.name) +
                 ",\"size\":" + std::to_string(file.size) +
                 ",\"sha256\":" + jsonStringLiteral(file.sha256) + "}";
  }
  return callbackMessage(Callback::attached, arguments + "]");
}

std::string verifiedCallback(const VerifyResult& result) {
  return callbackMessage(Callback::verified, "{\"checked\":" + std::to_string(result.checked) +
                                                 ",\"changed\":" + jsonStringArray(result.changed) +
                                                 ",\"missing\":" + jsonStringArray(result.missing) +
                                                 "}");
}

void attachEvidence(const HostContext& host, std::string request, AttachFields fields) {
  if (!evidenceFileName(fields, "x")) {
    host.view.send(attachedCallback(request, attachFiles(host.dataFolder, fields, {}, {})));
    return;
  }
  OpenDialogRequest dialog{host.view.windowHandle(), "添付するファイルを選ぶ"};
  const HostContext* context = &host;
  host.services.openDialog(dialog, [context, request = std::move(request),
                                    fields = std::move(fields)](std::vector<fs::path> chosen) {
    AttachResult result;
    if (!chosen.empty()) {
      result = attachFiles(context->dataFolder, fields, chosen, context->clock());
    }
    context->view.send(attachedCallback(request, result));
  });
}

void openEvidence(const HostContext& host, std::string_view path) {
  if (std::optional<fs::path> file = resolveEvidencePath(host.dataFolder, path)) {
    host.services.openFile(*file);
  } else if (path.starts_with(std::string(kEvidenceFolderName) + "/")) {
    host.view.send(callbackMessage(Callback::evidenceMissing,
                                   jsonStringArray({std::string(path)}) + ",false"));
  }
}

void missingEvidence(const HostContext& host, const std::vector<std::string>& paths) {
  std::vector<std::string> missing;
  for (const std::string& path : paths) {
    if (!resolveEvidencePath(host.dataFolder, path)) missing.push_back(path);
  }
  host.view.send(callbackMessage(Callback::evidenceMissing, jsonStringArray(missing) + ",true"));
}

void retireEvidence(const HostContext& host, std::string_view path) {
  retireFile(host.dataFolder, path, host.clock());
}

void verifyEvidence(const HostContext& host) {
  host.view.send(verifiedCallback(verifyFiles(host.dataFolder)));
}

}  // namespace tmr
