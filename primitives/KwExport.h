// KW_EXPORT marks the classes and functions that the library's shared
// libraries export. Shared builds (BUILD_SHARED_LIBS=ON) compile everything
// else with hidden visibility, so that a consumer binds only to the declared
// interface; in static builds the mark changes nothing. A class template
// carries it to the instantiations its source file makes explicitly, as long
// as their arguments are exported types too.
#ifndef KW_PRIMITIVES_KWEXPORT_H
#define KW_PRIMITIVES_KWEXPORT_H

#if defined(__GNUC__)
#define KW_EXPORT __attribute__((visibility("default")))
// Every declaration between the two is exported: the primitive layer's
// interface (ipps.h), types included, which grows a function at a time.
#define KW_EXPORT_BEGIN _Pragma("GCC visibility push(default)")
#define KW_EXPORT_END _Pragma("GCC visibility pop")
#else
#define KW_EXPORT
#define KW_EXPORT_BEGIN
#define KW_EXPORT_END
#endif

#endif
