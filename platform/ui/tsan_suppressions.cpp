// ThreadSanitizer's view of Qt, linked into every program and test program
// that runs Qt windows beside threads of its own. Qt and the libraries it
// draws on are built without the sanitizer: what their pool threads touch
// through the allocator and memcpy (loading fonts, converting images while
// painting, GLib's allocator shared between them, PNG encoding) would be
// reported without the synchronisation they do unseen. Those calls are set
// aside; every access made by our own code stays checked. Other builds
// never call this.
//
// It lives in an object library of its own: the runtime defines a weak
// default, so a definition inside a static archive would never be pulled in.
extern "C" const char* __tsan_default_suppressions() {
    return "called_from_lib:libQt6Core.so.6\n"
           "called_from_lib:libQt6Gui.so.6\n"
           "called_from_lib:libQt6Widgets.so.6\n"
           "called_from_lib:libglib-2.0.so.0\n"
           "called_from_lib:libpng16.so.16\n";
}
