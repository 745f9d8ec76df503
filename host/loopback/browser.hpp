#pragma once
// Starting the browser on the redirect file.
//
// On Windows: Microsoft Edge as an app window (no browser controls) with a profile folder of its
// own beside the page's cache, so it never hands the address to a running Edge and its window's
// end is the page's end; Edge is found through the App Paths registry key. Without Edge, the
// user's default browser opens the file in a tab. TAMARINO_BROWSER=none starts nothing: the user
// (or a test) opens open.html in a browser of their choice.
// Elsewhere the loopback view serves tests only, and nothing is started.

#include "loopback_view.hpp"

namespace tmr {

BrowserLauncher systemBrowser();

// What the user is told when no browser could be started: what to do, and the file's address to
// open by hand.
std::string noBrowserText(const fs::path& openFile);

// The Edge command line's arguments after the program: the app address, the profile folder and
// the window size; the launch token is not among them (it is in the file).
std::wstring edgeArguments(const fs::path& openFile, const fs::path& profile, int width,
                           int height);

}  // namespace tmr
