// Makes FFTW wisdom for the transforms of the vector-primitive layer and
// writes it to a file, for the layer to import in later processes through the
// environment variable KWSIGLIB_WISDOM.
//
// Plans made with FFTW_MEASURE (or FFTW_PATIENT) run faster than the layer's
// default FFTW_ESTIMATE plans, but take from tens of milliseconds to seconds
// to make and may differ from process to process. Written once as wisdom and
// imported, they are the same in every process that reads the file, at no
// planning cost. The file holds the wisdom of the process: single precision,
// then double precision, including any wisdom imported before (the system's,
// an earlier file of KWSIGLIB_WISDOM), so that a file grows by what is added.
#ifndef KW_WISDOM_WISDOMWRITER_H
#define KW_WISDOM_WISDOMWRITER_H

#include <string>
#include <vector>

#include "Planning.h"

namespace KwSigLib {

// Plans lengths, then writes the wisdom. Copyable; holds only its rigour.
class CWisdomWriter {
 public:
  // a_bPatient: FFTW_PATIENT instead of FFTW_MEASURE (several times the
  // planning time, sometimes a faster plan).
  explicit CWisdomWriter(bool a_bPatient);

  // The lengths planned when the caller names none: the powers of two from
  // 64 to 65536 and the README examples' 1000.
  static std::vector<int> DefaultLengths();

  // Plans every transform of the layer for a_nLength points, both
  // precisions. Throws std::out_of_range "CWisdomWriter::Plan: length
  // <n> outside 1 ... <max>" for a length the layer cannot transform, and
  // std::runtime_error "CWisdomWriter::Plan: no plan for length <n>" when
  // FFTW gives none.
  void Plan(int a_nLength) const;

  // Writes the process's wisdom to the file a_sPath, replacing it whole (a
  // temporary file beside it, renamed over it), so that a process reading
  // it meanwhile sees the old wisdom or the new, never a part. Throws
  // std::system_error (a std::runtime_error) with errno's code and the text
  // "CWisdomWriter::Write: cannot write <path>: <reason>".
  void Write(const std::string& a_sPath) const;

  // Longest length Plan takes: the longest power of two that the complex
  // transforms of both precisions take.
  static constexpr int kMaxLength = 1 << 26;

 private:
  KwPrimitives::PlanningRigour m_eRigour;
};

}  // namespace KwSigLib

#endif
