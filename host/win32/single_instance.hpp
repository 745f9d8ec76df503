#pragma once
// One running copy per user session: a named mutex marks the running copy, and a named event lets
// a later start ask it to show its window.

#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace tmr {

class SingleInstance {
 public:
  // The objects' name in the session, without the "Local\" namespace.
  static constexpr std::wstring_view kName = L"jp.tamarino.Tamarino";

  // This process becomes the running copy; nothing when another copy already runs, which has then
  // been asked to show its window and allowed to come to the front.
  static std::unique_ptr<SingleInstance> claim(std::wstring_view name = kName);

  ~SingleInstance();
  SingleInstance(const SingleInstance&) = delete;
  SingleInstance& operator=(const SingleInstance&) = delete;

  // `show` runs on a waiting thread for every later start, also for one that came before this
  // call; it must hand the work to the window thread (View::post may be called from any thread).
  void onShowRequest(std::function<void()> show);

 private:
  struct Handles;
  explicit SingleInstance(std::unique_ptr<Handles> handles);
  std::unique_ptr<Handles> handles_;
};

}  // namespace tmr
