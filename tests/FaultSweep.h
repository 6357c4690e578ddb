// Sweeps of injected failures, for fault-injection builds (FaultInjection.h):
// one call is run once for every allocation or transform set-up step it
// passes, with that step failing, to show that each failure raises the
// specified error, leaks nothing and leaves the objects usable.
#ifndef KW_TESTS_FAULTSWEEP_H
#define KW_TESTS_FAULTSWEEP_H

#include <gtest/gtest.h>

#include <cstdio>
#include <exception>
#include <new>
#include <stdexcept>
#include <string>

#include "FaultInjection.h"

namespace KwTest {

using KwPrimitives::FaultPoint;

inline const char* FaultPointName(FaultPoint a_ePoint) {
  return a_ePoint == KwPrimitives::FP_ALLOCATION ? "Allocation" : "TransformSetup";
}

// What one call did with a fault armed.
struct FaultOutcome {
  std::exception_ptr pError;  // what the call raised; null when it returned
  int nPointsPassed;          // points of the armed kind it passed
  bool bFired;                // whether it reached the armed point
};

// Calls a_fnCall() with the a_nNth point of a_ePoint failing (none for 0).
template <typename Call>
FaultOutcome CallWithFault(FaultPoint a_ePoint, int a_nNth, Call&& a_fnCall) {
  KwPrimitives::ArmFault(a_ePoint, a_nNth);
  FaultOutcome outcome{nullptr, 0, false};
  try {
    a_fnCall();
  } catch (...) {
    outcome.pError = std::current_exception();
  }
  outcome.nPointsPassed = KwPrimitives::FaultPointsPassed(a_ePoint);
  outcome.bFired = KwPrimitives::HasFaultFired();
  KwPrimitives::DisarmFaults();
  return outcome;
}

// The type family and text of a raised exception, or "nothing".
inline std::string DescribeError(const std::exception_ptr& a_pError) {
  if (!a_pError) return "nothing";
  try {
    std::rethrow_exception(a_pError);
  } catch (const std::bad_alloc& e) {
    return std::string("std::bad_alloc \"") + e.what() + "\"";
  } catch (const std::runtime_error& e) {
    return std::string("std::runtime_error \"") + e.what() + "\"";
  } catch (const std::exception& e) {
    return std::string("other std::exception \"") + e.what() + "\"";
  } catch (...) {
    return "an exception of unknown type";
  }
}

// Whether a_pError is what a failure of a_ePoint is specified to raise: an
// allocation std::bad_alloc "bad allocation"; a transform set-up the
// std::runtime_error of the set-up step of a transform object.
inline ::testing::AssertionResult IsSpecifiedError(FaultPoint a_ePoint,
                                                   const std::exception_ptr& a_pError) {
  static const char* const kAllocationTexts[] = {"std::bad_alloc \"bad allocation\""};
  static const char* const kSetupTexts[] = {
      "std::runtime_error \"CDft::CDft(): Ipp error.\"",
      "std::runtime_error \"CDft::Init(): Ipp error.\"",
      "std::runtime_error \"CDft::AllocWorkBuffer(): Ipp error.\"",
      "std::runtime_error \"CFft::Init(): Ipp error.\"",
      "std::runtime_error \"CFft::AllocWorkBuffer(): Ipp error.\""};
  const std::string sRaised = DescribeError(a_pError);
  if (a_ePoint == KwPrimitives::FP_ALLOCATION) {
    for (const char* szText : kAllocationTexts)
      if (sRaised == szText) return ::testing::AssertionSuccess();
  } else {
    for (const char* szText : kSetupTexts)
      if (sRaised == szText) return ::testing::AssertionSuccess();
  }
  return ::testing::AssertionFailure() << "raised " << sRaised;
}

// Runs a_fnStep(0), which must succeed, to count the points of a_ePoint that
// a fault-free call passes; then a_fnStep(n) for n = 1 ... that count.
// a_fnStep(n) builds its objects, runs the swept call through CallWithFault
// with the n-th point failing, checks that the objects are usable or cleanly
// empty afterwards (a fault-free repetition gives the fault-free result),
// destroys them and returns the outcome. Every step must reach its fault and
// raise the specified error, and no block or description may outlive it.
// Returns the count (also printed, for the record).
template <typename Step>
int SweepFaults(FaultPoint a_ePoint, Step&& a_fnStep) {
  using KwPrimitives::LiveResources;
  using KwPrimitives::TR_BLOCK;
  using KwPrimitives::TR_DESCRIPTION;
  const FaultOutcome counting = a_fnStep(0);
  EXPECT_FALSE(counting.pError) << "fails without a fault: " << DescribeError(counting.pError);
  const int nCount = counting.nPointsPassed;
  for (int n = 1; n <= nCount; ++n) {
    const long nBlocks = LiveResources(TR_BLOCK);
    const long nDescriptions = LiveResources(TR_DESCRIPTION);
    const FaultOutcome outcome = a_fnStep(n);
    EXPECT_TRUE(outcome.bFired) << "point " << n << " of " << nCount << " was not reached";
    EXPECT_TRUE(IsSpecifiedError(a_ePoint, outcome.pError))
        << "point " << n << " of " << nCount << " failing";
    EXPECT_EQ(LiveResources(TR_BLOCK), nBlocks) << "blocks left by point " << n << " failing";
    EXPECT_EQ(LiveResources(TR_DESCRIPTION), nDescriptions)
        << "descriptions left by point " << n << " failing";
  }
  const ::testing::TestInfo* pTest = ::testing::UnitTest::GetInstance()->current_test_info();
  std::printf("[  sweep   ] %s.%s: %d %s points\n", pTest->test_suite_name(), pTest->name(), nCount,
              FaultPointName(a_ePoint));
  return nCount;
}

}  // namespace KwTest

#endif
