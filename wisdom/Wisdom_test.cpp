// Wisdom from writing to use: the command-line writer's file is imported by
// fresh processes, which then give bit-identical results; files that are not
// usable wisdom leave every result as without them; measured planning in a
// process, and the writer's errors.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cfloat>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

#include "Planning.h"
#include "TransformReference.h"
#include "WisdomWriter.h"
#include "ipps.h"

namespace {

using ::testing::HasSubstr;
using ::testing::StrEq;
using ::testing::ThrowsMessage;

std::string ReadAll(const std::string& a_sPath) {
  std::ifstream file(a_sPath, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

void WriteAll(const std::string& a_sPath, const std::string& a_sText) {
  std::ofstream(a_sPath, std::ios::binary) << a_sText;
}

// A scratch folder for the files of one test.
class WisdomFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    char aTemplate[] = "/tmp/kwsiglib_wisdom_test_XXXXXX";
    ASSERT_NE(mkdtemp(aTemplate), nullptr);
    m_sDir = aTemplate;
  }
  void TearDown() override { std::system(("rm -rf '" + m_sDir + "'").c_str()); }

  std::string Path(const std::string& a_sName) const { return m_sDir + "/" + a_sName; }

  // Runs the command line with KWSIGLIB_WISDOM set to a_sWisdom (unset when
  // empty); its exit status.
  int Run(const std::string& a_sWisdom, const std::string& a_sCommand) const {
    const std::string sEnvironment =
        a_sWisdom.empty() ? "env -u KWSIGLIB_WISDOM " : "env KWSIGLIB_WISDOM='" + a_sWisdom + "' ";
    return std::system((sEnvironment + a_sCommand).c_str());
  }

  // The probe's results and report with the wisdom file a_sWisdom.
  struct Probe {
    std::string sResults;
    std::string sReport;
  };
  Probe RunProbe(const std::string& a_sWisdom) const {
    const std::string sResults = Path("results");
    const std::string sReport = Path("report");
    EXPECT_EQ(Run(a_sWisdom, std::string(KW_WISDOM_PROBE) + " " + sResults + " > " + sReport), 0);
    return {ReadAll(sResults), ReadAll(sReport)};
  }

  // Wisdom for the probe's lengths, written by the command-line writer.
  std::string WriteWisdom() const {
    const std::string sWisdom = Path("wisdom");
    EXPECT_EQ(Run("", std::string(KW_WISDOM_TOOL) + " " + sWisdom + " 64 1000 4096 > /dev/null"),
              0);
    return sWisdom;
  }

  std::string m_sDir;
};

const char kAllEstimated[] = "64 estimate\n1000 estimate\n4096 estimate\n";

// The file holds wisdom of both precisions; two fresh processes that import
// it plan every probed length from it and agree bit for bit.
TEST_F(WisdomFiles, WrittenWisdomIsImportedAndGivesReproducibleResults) {
  if (RunProbe("").sReport != kAllEstimated) GTEST_SKIP() << "the system holds FFTW wisdom";
  const std::string sWisdom = WriteWisdom();
  const std::string sText = ReadAll(sWisdom);
  EXPECT_THAT(sText, HasSubstr("fftwf_wisdom"));
  EXPECT_THAT(sText, HasSubstr(" fftw_wisdom"));

  const Probe first = RunProbe(sWisdom);
  const Probe second = RunProbe(sWisdom);
  EXPECT_EQ(first.sReport, "64 wisdom\n1000 wisdom\n4096 wisdom\n");
  ASSERT_FALSE(first.sResults.empty());
  EXPECT_TRUE(first.sResults == second.sResults);
}

// A missing file, a folder, a pipe without a writer, an empty file, text
// that is not wisdom, wisdom cut short and wisdom of another FFTW release
// are passed over: every result is the one without wisdom, bit for bit.
TEST_F(WisdomFiles, UnusableFilesLeaveTheResultsWithoutWisdom) {
  const Probe plain = RunProbe("");
  if (plain.sReport != kAllEstimated) GTEST_SKIP() << "the system holds FFTW wisdom";
  const std::string sValid = ReadAll(WriteWisdom());
  std::string sOtherRelease = sValid;
  for (std::size_t i = sOtherRelease.find("(fftw-3."); i != std::string::npos;
       i = sOtherRelease.find("(fftw-3.", i))
    sOtherRelease.replace(i, 8, "(fftw-0.");

  WriteAll(Path("empty"), "");
  WriteAll(Path("garbage"), "not wisdom (at all (\n");
  WriteAll(Path("cut"), sValid.substr(0, sValid.size() / 4));
  WriteAll(Path("other"), sOtherRelease);
  ASSERT_EQ(mkdir(Path("folder").c_str(), 0700), 0);
  ASSERT_EQ(mkfifo(Path("pipe").c_str(), 0600), 0);
  for (const char* pName : {"missing", "folder", "pipe", "empty", "garbage", "cut", "other"}) {
    SCOPED_TRACE(pName);
    const Probe probe = RunProbe(Path(pName));
    EXPECT_EQ(probe.sReport, kAllEstimated);
    EXPECT_TRUE(probe.sResults == plain.sResults);
  }
}

// Measured planning on this thread: the rigour holds while the scope lives
// and comes back after it; the measured transform matches the direct DFT,
// and a second measured description of the length, given the kept plan,
// agrees with the first bit for bit.
TEST(MeasuredPlanning, ScopeMeasuresKeepsAndRestores) {
  const int nLength = 1024;
  const std::vector<Ipp32fc> vSignal = KwTest::RandomSignal<Ipp32fc>(nLength, 21u);
  std::vector<Ipp32fc> aSpectra[2] = {std::vector<Ipp32fc>(nLength), std::vector<Ipp32fc>(nLength)};
  {
    const KwPrimitives::CPlanningScope scope(KwPrimitives::PR_MEASURE);
    for (std::vector<Ipp32fc>& vSpectrum : aSpectra) {
      DFTSpec_C_32fc* pSpec = nullptr;
      ASSERT_EQ(ippsDFTInitAlloc_C_32fc(&pSpec, nLength, IPP_FFT_DIV_INV_BY_N, ippAlgHintNone),
                ippStsNoErr);
      int nSize = 0;
      ippsDFTGetBufSize_C_32fc(pSpec, &nSize);
      Ipp8u* pBuf = ippsMalloc_8u(nSize);
      EXPECT_EQ(ippsDFTFwd_CToC_32fc(vSignal.data(), vSpectrum.data(), pSpec, pBuf), ippStsNoErr);
      ippsFree(pBuf);
      ippsDFTFree_C_32fc(pSpec);
    }
    EXPECT_EQ(KwPrimitives::SetPlanningRigour(KwPrimitives::PR_MEASURE), KwPrimitives::PR_MEASURE);
  }
  EXPECT_EQ(KwPrimitives::SetPlanningRigour(KwPrimitives::PR_ESTIMATE), KwPrimitives::PR_ESTIMATE);
  EXPECT_LE(KwTest::RelativeRmsError(aSpectra[0].data(), KwTest::ReferenceDft(vSignal)),
            KwTest::TransformTolerance(FLT_EPSILON, nLength));
  EXPECT_TRUE(
      aSpectra[0].size() == aSpectra[1].size() &&
      std::equal(aSpectra[0].begin(), aSpectra[0].end(), aSpectra[1].begin(),
                 [](const Ipp32fc& a, const Ipp32fc& b) { return a.re == b.re && a.im == b.im; }));
}

// The writer's errors, verbatim; the command line refuses what it cannot
// read.
TEST_F(WisdomFiles, WriterReportsItsErrors) {
  const KwSigLib::CWisdomWriter writer(false);
  for (int nLength : {0, -1, (1 << 26) + 1}) {
    EXPECT_THAT(
        [&] { writer.Plan(nLength); },
        ThrowsMessage<std::out_of_range>(StrEq(
            "CWisdomWriter::Plan: length " + std::to_string(nLength) + " outside 1 ... 67108864")));
  }
  EXPECT_THAT([&] { writer.Write(Path("no/such/folder")); },
              ThrowsMessage<std::system_error>(StrEq("CWisdomWriter::Write: cannot write " +
                                                     Path("no/such/folder") +
                                                     ": No such file or directory")));
  const std::string sTool = KW_WISDOM_TOOL;
  for (const std::string& sArguments :
       {std::string(""), std::string("--patient"), Path("w") + " 12x", Path("w") + " -5"}) {
    SCOPED_TRACE(sArguments);
    EXPECT_EQ(Run("", sTool + " " + sArguments + " 2> /dev/null"), 2 << 8);
  }
  EXPECT_EQ(Run("", sTool + " " + Path("w") + " 0 > /dev/null 2>&1"), 1 << 8);
  EXPECT_NE(access(Path("w").c_str(), F_OK), 0);
}

}  // namespace
