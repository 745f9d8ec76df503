#pragma once
// Platform services on Windows: the known folders, the system DPI, the shell's file dialogs,
// the default browser and Explorer.

#include <string>
#include <string_view>
#include <vector>

#include "core/base/platform.hpp"

namespace tmr {

// UTF-8 and the UTF-16 of the Windows calls, converted as paths.hpp does.
std::wstring wideOf(std::string_view utf8);

// One argument quoted by the rules CommandLineToArgvW and the C runtime read back.
std::wstring quotedArgument(std::wstring_view argument);

// The command line of an argument vector; the first element is the program.
std::wstring commandLine(const std::vector<std::wstring>& argv);

// Only web addresses leave for the browser; anything else (file:, javascript:, a program) does
// not reach ShellExecuteW.
bool isWebAddress(std::string_view uri);

class Win32Services : public Services {
 public:
  UserFolders userFolders() override;
  unsigned dpi() override;
  void messageBox(std::string_view text) override;
  void saveDialog(const SaveDialogRequest& request,
                  std::function<void(std::optional<fs::path>)> done) override;
  void openDialog(const OpenDialogRequest& request,
                  std::function<void(std::vector<fs::path>)> done) override;
  void folderDialog(const FolderDialogRequest& request,
                    std::function<void(std::optional<fs::path>)> done) override;
  void openUri(std::string_view uri) override;
  void openFile(const fs::path& file) override;
  void showItem(const fs::path& file) override;
  void openFolder(const fs::path& folder) override;
  void launch(const std::vector<std::string>& argv) override;
};

}  // namespace tmr
