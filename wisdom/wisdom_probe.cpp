// Test helper of Wisdom_test: in a fresh process, as a plug-in call would,
// runs every kind of transform of the layer at a few lengths on fixed
// signals and writes the raw results to the file argv[1]; prints for each
// length whether the process holds measured wisdom for its single-precision
// forward plan ("wisdom" or "estimate"), probed after the layer's first
// set-up has imported what KWSIGLIB_WISDOM names. (Estimated plans leave
// wisdom of their own, which FFTW_WISDOM_ONLY with FFTW_ESTIMATE would find.)
#include <fftw3.h>

#include <cstdio>
#include <vector>

#include "TransformReference.h"
#include "ipps.h"

namespace {

const int kLengths[] = {64, 1000, 4096};

template <typename T>
void Append(std::vector<unsigned char>& a_vOut, const T* a_pData, int a_nCount) {
  const auto* p = reinterpret_cast<const unsigned char*>(a_pData);
  a_vOut.insert(a_vOut.end(), p, p + a_nCount * sizeof(T));
}

template <typename C, typename Spec, typename Init, typename Size, typename Fwd, typename Inv,
          typename Free>
void RunComplex(int a_nLength, Init a_Init, Size a_Size, Fwd a_Fwd, Inv a_Inv, Free a_Free,
                std::vector<unsigned char>& a_vOut) {
  Spec* pSpec = nullptr;
  int nSize = 0;
  if (a_Init(&pSpec, a_nLength, IPP_FFT_DIV_INV_BY_N, ippAlgHintNone) != ippStsNoErr) return;
  a_Size(pSpec, &nSize);
  Ipp8u* pBuf = ippsMalloc_8u(nSize);
  const std::vector<C> vSignal = KwTest::RandomSignal<C>(a_nLength, 7u);
  std::vector<C> vSpectrum(a_nLength), vBack(a_nLength);
  a_Fwd(vSignal.data(), vSpectrum.data(), pSpec, pBuf);
  a_Inv(vSpectrum.data(), vBack.data(), pSpec, pBuf);
  Append(a_vOut, vSpectrum.data(), a_nLength);
  Append(a_vOut, vBack.data(), a_nLength);
  ippsFree(pBuf);
  a_Free(pSpec);
}

template <typename C, typename R, typename Spec, typename Init, typename Size, typename Fwd,
          typename Free>
void RunReal(int a_nLength, Init a_Init, Size a_Size, Fwd a_Fwd, Free a_Free,
             std::vector<unsigned char>& a_vOut) {
  Spec* pSpec = nullptr;
  int nSize = 0;
  if (a_Init(&pSpec, a_nLength, IPP_FFT_DIV_INV_BY_N, ippAlgHintNone) != ippStsNoErr) return;
  a_Size(pSpec, &nSize);
  Ipp8u* pBuf = ippsMalloc_8u(nSize);
  std::vector<R> vSignal;
  for (const C& value : KwTest::RandomSignal<C>(a_nLength, 9u)) vSignal.push_back(value.re);
  std::vector<R> vSpectrum(2 * (a_nLength / 2 + 1));
  a_Fwd(vSignal.data(), vSpectrum.data(), pSpec, pBuf);
  Append(a_vOut, vSpectrum.data(), static_cast<int>(vSpectrum.size()));
  ippsFree(pBuf);
  a_Free(pSpec);
}

// Whether FFTW holds wisdom of FFTW_MEASURE or better for the layer's
// single-precision forward plan.
bool HasWisdom(int a_nLength) {
  fftwf_complex* pIn = fftwf_alloc_complex(a_nLength);
  fftwf_complex* pOut = fftwf_alloc_complex(a_nLength);
  const fftwf_plan plan = fftwf_plan_dft_1d(a_nLength, pIn, pOut, FFTW_FORWARD,
                                            FFTW_MEASURE | FFTW_PRESERVE_INPUT | FFTW_WISDOM_ONLY);
  const bool bFound = plan != nullptr;
  if (bFound) fftwf_destroy_plan(plan);
  fftwf_free(pIn);
  fftwf_free(pOut);
  return bFound;
}

}  // namespace

int main(int argc, char* argv[]) {
  if (argc != 2) return 2;
  std::vector<unsigned char> vOut;
  for (int nLength : kLengths) {
    RunComplex<Ipp32fc, DFTSpec_C_32fc>(nLength, ippsDFTInitAlloc_C_32fc, ippsDFTGetBufSize_C_32fc,
                                        ippsDFTFwd_CToC_32fc, ippsDFTInv_CToC_32fc,
                                        ippsDFTFree_C_32fc, vOut);
    RunComplex<Ipp64fc, DFTSpec_C_64fc>(nLength, ippsDFTInitAlloc_C_64fc, ippsDFTGetBufSize_C_64fc,
                                        ippsDFTFwd_CToC_64fc, ippsDFTInv_CToC_64fc,
                                        ippsDFTFree_C_64fc, vOut);
    RunReal<Ipp32fc, Ipp32f, DFTSpec_R_32f>(nLength, ippsDFTInitAlloc_R_32f,
                                            ippsDFTGetBufSize_R_32f, ippsDFTFwd_RToCCS_32f,
                                            ippsDFTFree_R_32f, vOut);
    RunReal<Ipp64fc, Ipp64f, DFTSpec_R_64f>(nLength, ippsDFTInitAlloc_R_64f,
                                            ippsDFTGetBufSize_R_64f, ippsDFTFwd_RToCCS_64f,
                                            ippsDFTFree_R_64f, vOut);
    std::printf("%d %s\n", nLength, HasWisdom(nLength) ? "wisdom" : "estimate");
  }
  std::FILE* pFile = std::fopen(argv[1], "wb");
  if (pFile == nullptr) return 1;
  const bool bWritten = std::fwrite(vOut.data(), 1, vOut.size(), pFile) == vOut.size();
  return std::fclose(pFile) == 0 && bWritten ? 0 : 1;
}
