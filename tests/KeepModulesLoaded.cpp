// Preloaded into the host by the sanitizer build's in-host tests: unloading
// a module becomes a no-op, so that the plug-ins stay mapped until the host
// exits and a leak report made at exit can name their functions (Octave
// unloads every MEX file before it exits).
extern "C" int dlclose(void*) { return 0; }
