// What the leak checker of the sanitizer build is not to count: memory that
// system libraries keep for the life of the process. Fontconfig (configuration,
// font caches), Pango and GObject (type data), D-Bus, which SDL opens.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\nleak:libpango-1.0.so\nleak:libpangoft2-1.0.so\nleak:libgobject-2.0.so\n"
           "leak:libdbus-1.so\n";
}

// Libraries loaded at run time (D-Bus by SDL, the GL driver by libGL) are
// unloaded again when their user is done. The leak check runs at exit, when
// their code would be gone and their frames would name no module that a
// suppression could match, so a sanitizer build keeps every library loaded.
extern "C" int dlclose(void*) { return 0; }
