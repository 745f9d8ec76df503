// A later start as the tests see it: exits 0 when it became the running copy, 1 when another copy
// runs (which has then been asked to show its window).
#include "win32/single_instance.hpp"

int main() { return tmr::SingleInstance::claim() ? 0 : 1; }
