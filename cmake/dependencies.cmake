# The Debian packages behind these are listed in packages.txt.
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)   # before glslang: its targets use Threads::Threads
find_package(GTest REQUIRED)

# orvessa_pkg(<PREFIX> <module>): PkgConfig::<PREFIX> for a pkg-config module, once.
macro(orvessa_pkg prefix module)
  if(NOT TARGET PkgConfig::${prefix})
    pkg_check_modules(${prefix} REQUIRED IMPORTED_TARGET ${module})
  endif()
endmacro()
if(ORVESSA_BENCH)
  find_package(benchmark REQUIRED)
endif()
# GLib: the registry's settings file (GKeyFile), Unicode case folding.
orvessa_pkg(GLIB glib-2.0)
# GIO: logind's sleep announcement on the system bus (platform/ui).
orvessa_pkg(GIO gio-2.0)
# Cairo: draws the built-in pictures at build time (resources/).
orvessa_pkg(CAIRO cairo)
# HLSL effects: glslang (after Threads, which its targets use) and SPIRV-Cross's C API.
find_package(glslang CONFIG REQUIRED)
find_package(spirv_cross_c_shared CONFIG REQUIRED)
# Sound: OpenAL Soft output, libsndfile (WAV, OGG, FLAC) and mpg123 (MP3) decoding (platform/audio).
orvessa_pkg(OPENAL openal)
orvessa_pkg(SNDFILE sndfile)
orvessa_pkg(MPG123 libmpg123)
# The device layer: SDL2 windows and GL contexts, GL and EGL entry points through libepoxy (platform/d3d9).
orvessa_pkg(SDL2 sdl2)
orvessa_pkg(EPOXY epoxy)
# The saver shell's windows: Xlib for the preview's child window, Pango/Cairo for the
# error box's text, GTK 3 for message boxes (shell/).
orvessa_pkg(X11 x11)
# The GL visual of the windows, read from the server's GLX configurations (platform/ui).
orvessa_pkg(X11_XCB x11-xcb)
orvessa_pkg(XCB_GLX xcb-glx)
orvessa_pkg(PANGOCAIRO pangocairo)
orvessa_pkg(GTK3 gtk+-3.0)
# Meshes: compressed .X files (platform/d3dx).
find_package(ZLIB REQUIRED)
# Pictures: libpng, libjpeg-turbo and giflib read PNG, JPEG and GIF (platform/d3dx).
find_package(PNG REQUIRED)
find_package(JPEG REQUIRED)
find_package(GIF REQUIRED)
# stb: its image reader (BMP, TGA, PPM), writer, DXT encoder and noise for the pictures and the demo content.
orvessa_pkg(STB stb)
