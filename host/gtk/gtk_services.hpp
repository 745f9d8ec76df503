#pragma once
// Platform services on a Linux desktop: XDG folders, the font DPI, GTK dialogs, GIO and D-Bus.

#include <gtk/gtk.h>

#include "core/base/platform.hpp"

namespace tmr {

// A new floating filter for the save dialog that lists the files the desktop's own dialog would.
GtkFileFilter* newFileFilter(const FileFilter& filter);

class GtkServices : public Services {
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
