// Compiled into every plug-in built with the interleaved-complex array API.
// Octave looks this symbol up when it loads a module and, only if it finds
// it, hands the module complex arrays in their own interleaved storage
// instead of split copies (mkoctfile -R2018a arranges the same). The name is
// the host's; it must stay unmangled and exported.
extern "C" {
extern const int __mx_has_interleaved_complex__;
const int __mx_has_interleaved_complex__ = 1;
}
