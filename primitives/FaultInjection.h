// Test switch of the vector-primitive layer: makes the n-th allocation
// (ippsMalloc_8u) or the n-th transform set-up step (creation of a DFT or FFT
// description, or the query of its work-buffer size) fail as if memory had
// run out, so that tests can drive every failure path of the code above the
// layer, and counts the blocks and descriptions not yet given back.
//
// It exists only in builds configured with the CMake option KW_FAULT_INJECTION
// (a test build; scripts/test turns it on in the sanitizer build). In every
// other build, the plug-ins users get among them, the hooks below are
// constants that the compiler removes, and nothing reads the environment.
//
// In a fault-injection build a host process arms the switch through the
// environment variable KW_INJECT_FAULT, "allocation <n>" or "transform <n>":
// each time the layer sees a new value, counting starts again, so the n-th
// point after the value was set fails (once); an empty or absent value arms
// nothing. Tests in C++ call ArmFault directly. What is armed and counted is
// the calling thread's; the counts of live resources are the process's.
#ifndef KW_PRIMITIVES_FAULTINJECTION_H
#define KW_PRIMITIVES_FAULTINJECTION_H

namespace KwPrimitives {

enum FaultPoint {
  FP_ALLOCATION = 0,       // every ippsMalloc_8u call with a positive length
  FP_TRANSFORM_SETUP = 1,  // every description creation and buffer-size query
  FP_COUNT
};

enum TrackedResource {
  TR_BLOCK = 0,        // a block from ippsMalloc_8u
  TR_DESCRIPTION = 1,  // a DFT or FFT description
  TR_COUNT
};

#ifdef KW_FAULT_INJECTION

// Called at every point of a_ePoint: true when this one is to fail.
bool IsInjectedFault(FaultPoint a_ePoint);
// A resource was obtained (+1) or given back (-1).
void TrackResource(TrackedResource a_eResource, int a_nChange);

// Counting of a_ePoint starts again; the a_nNth point from now on fails (none
// for a_nNth <= 0). Arming one kind disarms the other.
void ArmFault(FaultPoint a_ePoint, int a_nNth);
// No point fails; the counts of passed points start again.
void DisarmFaults();
// Points of a_ePoint passed since the last ArmFault or DisarmFaults.
int FaultPointsPassed(FaultPoint a_ePoint);
// Whether the armed fault has fired.
bool HasFaultFired();
// Resources of a_eResource obtained and not yet given back, process-wide.
long LiveResources(TrackedResource a_eResource);

#else

inline bool IsInjectedFault(FaultPoint) { return false; }
inline void TrackResource(TrackedResource, int) {}

#endif

}  // namespace KwPrimitives

#endif
