// The build without a view: the host core, the folders and the services are in place, the window
// with its view is not yet. main tells the user so instead of pretending to start.
#include "win32/embedding.hpp"

namespace tmr {

std::unique_ptr<Embedding> windowsEmbedding(SingleInstance&) { return nullptr; }

}  // namespace tmr
