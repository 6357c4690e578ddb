// Runs the body of a plug-in call and turns a standard exception that leaves
// it into a host error. No exception derived from std::exception crosses
// mexFunction (on Octave that aborts the host): its text is copied out, the
// body's objects are destroyed with the try block, and only then is the
// host's error call made, outside any catch; that call returns to the host by
// unwinding through mexFunction, as the host intends. The library throws
// standard exceptions only; one of another type passes through untouched.
#ifndef KW_MEXSUPPORT_MEXGATEWAY_H
#define KW_MEXSUPPORT_MEXGATEWAY_H

#include <mex.h>

#include <exception>
#include <new>
#include <stdexcept>
#include <string>

namespace KwMex {

// The message identifier "<plugin>:<kind>" for an exception's type.
std::string ErrorIdentifier(const char* a_szPlugin, const std::exception& a_Exception);

// Calls a_Body(); an exception derived from std::exception becomes
// mexErrMsgIdAndTxt with its exact text. The host's own exceptions derive
// from it too in Octave 7 (the error of a failing mx* call, the interrupt
// and exit), so they are reported again as this plug-in's error.
template <typename Body>
void RunGateway(const char* a_szPlugin, Body&& a_Body) {
  std::string sIdentifier;
  std::string sMessage;
  try {
    a_Body();
    return;
  } catch (const std::exception& e) {
    sIdentifier = ErrorIdentifier(a_szPlugin, e);
    sMessage = e.what();
  }
  mexErrMsgIdAndTxt(sIdentifier.c_str(), "%s", sMessage.c_str());
}

// The error for a call with the wrong number of inputs or outputs: shows the
// call syntax.
class CUsageError : public std::invalid_argument {
 public:
  using std::invalid_argument::invalid_argument;
};

}  // namespace KwMex

#endif
