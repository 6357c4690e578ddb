// The texts of name-value options as the plug-ins' option readers take them
// and quote them in their errors.
#ifndef KW_MEXSUPPORT_OPTIONTEXT_H
#define KW_MEXSUPPORT_OPTIONTEXT_H

#include <string>

#include "ArrayDescription.h"

namespace KwMex {

// The whole text of a character row vector (or of an empty character
// array), NULs included, into a_sText; false for anything else.
bool ReadOptionText(const CArrayDescription& a_Array, std::string& a_sText);

// a_sText and a_szName are the same but for the case of their letters; a
// NUL in a_sText is a character like any other.
bool EqualIgnoringCase(const std::string& a_sText, const char* a_szName);

// A caller's text in single quotes for an error: NUL shown as \0 (the host
// would end the message there), and a text longer than 60 characters cut
// there, short of a split UTF-8 character, and ended by an ellipsis, so
// that a text of millions of characters cannot flood the host's window.
std::string QuotedText(const std::string& a_sText);

// The plug-ins' 'Threads' value: 0 (one thread per core) or a whole count
// from 1 to 1024 (more threads than any machine's cores would only cost
// their stacks); kThreadCountText says so in their errors.
bool IsThreadCount(double a_dValue);
extern const char kThreadCountText[];

}  // namespace KwMex

#endif
