#include "NumberText.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <limits>

using namespace KwSigLib;

namespace {

TEST(NumberText, WritesNumbersAsTheHostsShowThem) {
  const double kInf = std::numeric_limits<double>::infinity();
  const struct {
    double dValue;
    int nDigits;
    const char* szText;
  } aCases[] = {
      {0.0, 6, "0"},
      {-1.0, 6, "-1"},
      {1.1, 6, "1.1"},
      {1.0 / 3.0, 6, "0.333333"},
      {2e-5, 6, "2e-05"},
      {123456789.0, 6, "1.23457e+08"},
      {1.0 - 2147483648.0 / 4000000.0, 10, "-535.870912"},
      {DBL_MAX, 17, "1.7976931348623157e+308"},
      {std::nan(""), 6, "NaN"},
      {kInf, 6, "Inf"},
      {-kInf, 3, "-Inf"},
  };
  for (const auto& c : aCases) EXPECT_EQ(FormatNumber(c.dValue, c.nDigits), c.szText) << c.szText;
  EXPECT_EQ(FormatNumber(0.1), "0.1");
}

}  // namespace
