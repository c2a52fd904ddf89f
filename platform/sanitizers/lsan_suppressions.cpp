// Libraries that keep memory for the life of the process, which the leak checker
// of the sanitizer build would count: Fontconfig (configuration, font caches),
// Pango and GObject (type data), and D-Bus, which SDL opens.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\nleak:libpango-1.0.so\nleak:libpangoft2-1.0.so\nleak:libgobject-2.0.so\nleak:libdbus-1.so\n";
}
