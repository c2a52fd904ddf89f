# The Debian packages behind these are listed in packages.txt.
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)   # before glslang: its targets use Threads::Threads
find_package(GTest REQUIRED)
if(ORVESSA_BENCH)
  find_package(benchmark REQUIRED)
endif()
# GLib: the registry's settings file (GKeyFile), Unicode case folding.
if(NOT TARGET PkgConfig::GLIB)
  pkg_check_modules(GLIB REQUIRED IMPORTED_TARGET glib-2.0)
endif()
# Cairo: draws the built-in pictures at build time (resources/).
if(NOT TARGET PkgConfig::CAIRO)
  pkg_check_modules(CAIRO REQUIRED IMPORTED_TARGET cairo)
endif()
# HLSL effects: glslang (after Threads, which its targets use) and SPIRV-Cross's C API.
find_package(glslang CONFIG REQUIRED)
find_package(spirv_cross_c_shared CONFIG REQUIRED)
# Sound: OpenAL Soft output, libsndfile (WAV, OGG, FLAC) and mpg123 (MP3) decoding (platform/audio).
if(NOT TARGET PkgConfig::OPENAL)
  pkg_check_modules(OPENAL REQUIRED IMPORTED_TARGET openal)
endif()
if(NOT TARGET PkgConfig::SNDFILE)
  pkg_check_modules(SNDFILE REQUIRED IMPORTED_TARGET sndfile)
endif()
if(NOT TARGET PkgConfig::MPG123)
  pkg_check_modules(MPG123 REQUIRED IMPORTED_TARGET libmpg123)
endif()
# The device layer: SDL2 windows and GL contexts, GL and EGL entry points through libepoxy (platform/d3d9).
if(NOT TARGET PkgConfig::SDL2)
  pkg_check_modules(SDL2 REQUIRED IMPORTED_TARGET sdl2)
endif()
if(NOT TARGET PkgConfig::EPOXY)
  pkg_check_modules(EPOXY REQUIRED IMPORTED_TARGET epoxy)
endif()
# The saver shell's windows: Xlib for the preview's child window, Pango/Cairo for the
# error box's text, GTK 3 for message boxes (shell/).
if(NOT TARGET PkgConfig::X11)
  pkg_check_modules(X11 REQUIRED IMPORTED_TARGET x11)
endif()
if(NOT TARGET PkgConfig::PANGOCAIRO)
  pkg_check_modules(PANGOCAIRO REQUIRED IMPORTED_TARGET pangocairo)
endif()
if(NOT TARGET PkgConfig::GTK3)
  pkg_check_modules(GTK3 REQUIRED IMPORTED_TARGET gtk+-3.0)
endif()
