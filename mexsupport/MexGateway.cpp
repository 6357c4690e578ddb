#include "MexGateway.h"

namespace KwMex {

std::string ErrorIdentifier(const char* a_szPlugin, const std::exception& a_Exception) {
  const char* szKind = "error";
  if (dynamic_cast<const CUsageError*>(&a_Exception) != nullptr)
    szKind = "usage";
  else if (dynamic_cast<const std::invalid_argument*>(&a_Exception) != nullptr)
    szKind = "invalidArgument";
  else if (dynamic_cast<const std::length_error*>(&a_Exception) != nullptr)
    szKind = "lengthError";
  else if (dynamic_cast<const std::out_of_range*>(&a_Exception) != nullptr)
    szKind = "outOfRange";
  else if (dynamic_cast<const std::bad_alloc*>(&a_Exception) != nullptr)
    szKind = "outOfMemory";
  else if (dynamic_cast<const std::runtime_error*>(&a_Exception) != nullptr)
    szKind = "runtimeError";
  return std::string(a_szPlugin) + ":" + szKind;
}

}  // namespace KwMex
