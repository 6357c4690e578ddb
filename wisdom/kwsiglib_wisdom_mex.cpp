// kwsiglib_wisdom(file, lengths, 'patient'): CWisdomWriter in the host
// process (see kwsiglib_wisdom.m).
#include <mex.h>

#include <vector>

#include "ArrayDescription.h"
#include "MexArguments.h"
#include "MexGateway.h"
#include "VectorIpp.h"
#include "WisdomWriter.h"

namespace {

enum { IN_FILE, IN_LENGTHS, IN_PATIENT, IN_COUNT };

const char kUsage[] =
    "usage: kwsiglib_wisdom(file), kwsiglib_wisdom(file, lengths), "
    "kwsiglib_wisdom(file, lengths, 'patient')";

std::string ReadFileName(const mxArray* a_pArray) {
  const KwMex::CArrayDescription array = KwMex::DescribeArray(a_pArray);
  if (array.eClass != KwMex::AC_CHAR || array.nRows != 1 || array.sText.empty() ||
      array.sText.find('\0') != std::string::npos) {
    throw std::invalid_argument("kwsiglib_wisdom: file must be a non-empty character row");
  }
  return array.sText;
}

std::vector<int> ReadLengths(const mxArray* a_pArray) {
  const KwMex::CArrayDescription array = KwMex::DescribeArray(a_pArray);
  if (array.ElementCount() == 0) return KwSigLib::CWisdomWriter::DefaultLengths();
  KwSigLib::CVectorIpp<int> vList;
  KwMex::ReadTruncatedIntList(a_pArray, "lengths", vList);
  return std::vector<int>(vList.m_pData, vList.m_pData + vList.GetLength());
}

bool ReadPatient(const mxArray* a_pArray) {
  const KwMex::CArrayDescription array = KwMex::DescribeArray(a_pArray);
  if (array.eClass != KwMex::AC_CHAR || array.sText != "patient") {
    throw std::invalid_argument("kwsiglib_wisdom: the third argument must be 'patient'");
  }
  return true;
}

void WriteWisdom(int nlhs, int nrhs, const mxArray* prhs[]) {
  if (nrhs < 1 || nrhs > IN_COUNT || nlhs > 0) throw KwMex::CUsageError(kUsage);
  const std::string sPath = ReadFileName(prhs[IN_FILE]);
  const std::vector<int> vLengths =
      nrhs > IN_LENGTHS ? ReadLengths(prhs[IN_LENGTHS]) : KwSigLib::CWisdomWriter::DefaultLengths();
  const bool bPatient = nrhs > IN_PATIENT && ReadPatient(prhs[IN_PATIENT]);
  const KwSigLib::CWisdomWriter writer(bPatient);
  for (int nLength : vLengths) writer.Plan(nLength);
  writer.Write(sPath);
}

}  // namespace

void mexFunction(int nlhs, mxArray* /*plhs*/[], int nrhs, const mxArray* prhs[]) {
  KwMex::RunGateway("kwsiglib_wisdom", [&] { WriteWisdom(nlhs, nrhs, prhs); });
}
