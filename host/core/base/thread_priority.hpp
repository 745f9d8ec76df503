#pragma once
// Work the user does not wait for (writing the saves) yields the processor to the page and the
// window: on two cores a save's writing beside the page's next frame made that frame slower.

namespace tmr {

// Lowers the calling thread's scheduling priority a little; nothing when the system refuses.
void lowerThisThreadPriority();

}  // namespace tmr
