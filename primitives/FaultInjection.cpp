// Compiled only into fault-injection builds (see FaultInjection.h).
#include "FaultInjection.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace KwPrimitives {

namespace {

const char kEnvironmentVariable[] = "KW_INJECT_FAULT";

// What is armed and counted belongs to the thread that passes the points, so
// that objects used on other threads at the same time (the concurrency test
// runs in this build too) neither race on it nor fire its fault.
struct FaultState {
  FaultPoint eArmedPoint = FP_ALLOCATION;
  int nArmedNth = 0;  // 0: nothing armed
  bool bFired = false;
  int aPassed[FP_COUNT] = {};
  char szLastEnvironment[64] = {};
};

thread_local FaultState g_State;

// Resources may be given back on another thread than the one that obtained
// them, so the counts are the process's.
std::atomic<long> g_aLive[TR_COUNT] = {};

// Re-arms from KW_INJECT_FAULT when its value changed since the last look.
void FollowEnvironment() {
  const char* szValue = std::getenv(kEnvironmentVariable);
  if (szValue == nullptr) szValue = "";
  if (std::strncmp(szValue, g_State.szLastEnvironment, sizeof g_State.szLastEnvironment) == 0)
    return;
  std::snprintf(g_State.szLastEnvironment, sizeof g_State.szLastEnvironment, "%s", szValue);
  char szKind[16] = {};
  int nNth = 0;
  if (std::sscanf(szValue, "%15s %d", szKind, &nNth) != 2) {
    DisarmFaults();
  } else if (std::strcmp(szKind, "allocation") == 0) {
    ArmFault(FP_ALLOCATION, nNth);
  } else if (std::strcmp(szKind, "transform") == 0) {
    ArmFault(FP_TRANSFORM_SETUP, nNth);
  } else {
    DisarmFaults();
  }
}

}  // namespace

bool IsInjectedFault(FaultPoint a_ePoint) {
  FollowEnvironment();
  const int nPassed = ++g_State.aPassed[a_ePoint];
  if (g_State.bFired || a_ePoint != g_State.eArmedPoint || nPassed != g_State.nArmedNth)
    return false;
  g_State.bFired = true;
  return true;
}

void TrackResource(TrackedResource a_eResource, int a_nChange) {
  g_aLive[a_eResource] += a_nChange;
}

void ArmFault(FaultPoint a_ePoint, int a_nNth) {
  DisarmFaults();
  g_State.eArmedPoint = a_ePoint;
  g_State.nArmedNth = a_nNth;
}

void DisarmFaults() {
  g_State.nArmedNth = 0;
  g_State.bFired = false;
  for (int& nPassed : g_State.aPassed) nPassed = 0;
}

int FaultPointsPassed(FaultPoint a_ePoint) { return g_State.aPassed[a_ePoint]; }

bool HasFaultFired() { return g_State.bFired; }

long LiveResources(TrackedResource a_eResource) { return g_aLive[a_eResource]; }

}  // namespace KwPrimitives
