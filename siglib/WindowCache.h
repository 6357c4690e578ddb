// The taps of the last few windows generated, by their settings, so that a
// caller that sets the same window again and again (the plug-ins' short
// calls, each of which builds its estimator afresh) copies its taps instead
// of computing them again. One cache for all threads, behind a mutex.
#ifndef KW_SIGLIB_WINDOWCACHE_H
#define KW_SIGLIB_WINDOWCACHE_H

#include "Window.h"

namespace KwSigLib {

class KW_EXPORT CWindowCache {
 public:
  // Windows of more taps are generated every time: their taps cost little
  // beside the work a caller does with them, and would take much room.
  static const int kMostTaps = 65536;

  // a_Window.SetTaps(): the taps a window of the same four settings was
  // given lately, copied, else generated and kept. Throws what
  // CWindow::SetTaps throws, and std::bad_alloc.
  static void SetTaps(CWindow& a_Window);
};

}  // namespace KwSigLib

#endif
