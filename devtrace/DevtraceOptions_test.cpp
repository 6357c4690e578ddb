#include "DevtraceOptions.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

using namespace KwSigLib;
using ::testing::StrEq;
using ::testing::ThrowsMessage;

namespace {

KwMex::CArrayDescription DescribeText(const std::string& a_sText) {
  KwMex::CArrayDescription text;
  text.eClass = KwMex::AC_CHAR;
  text.nRows = 1;
  text.nCols = a_sText.size();
  text.sText = a_sText;
  return text;
}

KwMex::CArrayDescription DescribeScalar(const double& a_dValue) {
  KwMex::CArrayDescription scalar;
  scalar.eClass = KwMex::AC_DOUBLE;
  scalar.nRows = 1;
  scalar.nCols = 1;
  scalar.pReal = &a_dValue;
  return scalar;
}

CDevtraceOptions Read(const std::vector<KwMex::CArrayDescription>& a_vArgs) {
  return ReadDevtraceOptions(static_cast<int>(a_vArgs.size()), a_vArgs.data(), 12);
}

TEST(DevtraceOptions, DefaultsWithoutOptionsAndChoicesInAnyCase) {
  const CDevtraceOptions none = Read({});
  EXPECT_EQ(none.eFilters, FM_SPECIFIED);
  EXPECT_EQ(none.eWeighting, WM_NONE);
  EXPECT_EQ(none.ePlanning, KwPrimitives::PR_ESTIMATE);
  const CDevtraceOptions all =
      Read({DescribeText("weighting"), DescribeText("AMPLITUDE"), DescribeText("PLANNING"),
            DescribeText("Measure"), DescribeText("Filters"), DescribeText("Matched")});
  EXPECT_EQ(all.eFilters, FM_MATCHED);
  EXPECT_EQ(all.eWeighting, WM_AMPLITUDE);
  EXPECT_EQ(all.ePlanning, KwPrimitives::PR_MEASURE);
  const CDevtraceOptions named =
      Read({DescribeText("Filters"), DescribeText("specified"), DescribeText("Weighting"),
            DescribeText("none"), DescribeText("Planning"), DescribeText("estimate")});
  EXPECT_EQ(named.eFilters, FM_SPECIFIED);
  EXPECT_EQ(named.eWeighting, WM_NONE);
  EXPECT_EQ(named.ePlanning, KwPrimitives::PR_ESTIMATE);
  EXPECT_EQ(none.nThreads, 1);
  for (const double dThreads : {0.0, 1.0, 7.0, 1024.0})
    EXPECT_EQ(Read({DescribeText("threads"), DescribeScalar(dThreads)}).nThreads,
              static_cast<int>(dThreads));
}

TEST(DevtraceOptions, RejectsWhatTheyDoNotAcceptNamingTheOption) {
  const double dOne = 1.0;
  // The limits and words of welchspec's Threads.
  const double kThreadCounts[] = {-1.0, 2.5, 1025.0, NAN};
  const std::string kThreads =
      "Threads must be 0 (one thread per core) or a whole number of threads from 1 to 1024, not ";
  const struct {
    std::vector<KwMex::CArrayDescription> vArgs;
    std::string sText;
  } aCases[] = {
      {{DescribeScalar(dOne), DescribeText("matched")},
       "argument 12 must be an option name: Filters, Weighting, Planning and Threads"},
      {{DescribeText("Filters"), DescribeText("matched"), DescribeScalar(dOne)},
       "argument 14 must be an option name: Filters, Weighting, Planning and Threads"},
      {{DescribeText("Filter"), DescribeText("matched")},
       "unknown option 'Filter'; the options are Filters, Weighting, Planning and Threads"},
      {{DescribeText("Filters"), DescribeText("matched"), DescribeText("filters"),
        DescribeText("specified")},
       "Filters is given twice; each option may appear once"},
      {{DescribeText("Weighting")}, "Weighting needs a value after it"},
      {{DescribeText("Filters"), DescribeText("match")},
       "Filters must be 'specified' or 'matched', not 'match'"},
      {{DescribeText("Weighting"), DescribeScalar(dOne)},
       "Weighting must be 'none' or 'amplitude'"},
      {{DescribeText("Planning"), DescribeText("patient")},
       "Planning must be 'estimate' or 'measure', not 'patient'"},
      {{DescribeText("Planning"), DescribeText("measure"), DescribeText("planning"),
        DescribeText("measure")},
       "Planning is given twice; each option may appear once"},
      // A NUL is part of a name or value, and a long text is quoted to its
      // first 60 characters.
      {{DescribeText(std::string("Filters\0x", 9)), DescribeText("matched")},
       "unknown option 'Filters\\0x'; the options are Filters, Weighting, Planning and Threads"},
      {{DescribeText("Filters"), DescribeText(std::string("matched\0", 8))},
       "Filters must be 'specified' or 'matched', not 'matched\\0'"},
      {{DescribeText("Threads"), DescribeScalar(kThreadCounts[0])}, kThreads + "-1"},
      {{DescribeText("Threads"), DescribeScalar(kThreadCounts[1])}, kThreads + "2.5"},
      {{DescribeText("Threads"), DescribeScalar(kThreadCounts[2])}, kThreads + "1025"},
      {{DescribeText("Threads"), DescribeScalar(kThreadCounts[3])}, kThreads + "NaN"},
      {{DescribeText("Threads"), DescribeText("all")}, "Threads must be a real numeric scalar"},
      {{DescribeText(std::string(1 << 20, 'f')), DescribeText("matched")},
       "unknown option '" + std::string(60, 'f') +
           "\u2026'; the options are Filters, Weighting, Planning and Threads"},
  };
  for (const auto& c : aCases)
    EXPECT_THAT([&] { Read(c.vArgs); }, ThrowsMessage<std::invalid_argument>(StrEq(c.sText)));
}

}  // namespace
