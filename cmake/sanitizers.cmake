if(ORVESSA_SANITIZE)
  # No vptr checks: Debian's glslang is built without RTTI, and the check needs
  # the typeinfo of every polymorphic class it sees.
  add_compile_options(-fsanitize=address,undefined -fno-sanitize=vptr -fno-omit-frame-pointer
                      -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()
if(ORVESSA_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "ORVESSA_FUZZ needs clang (CXX=clang++)")
  endif()
  # Everything is built with coverage for libFuzzer; the fuzz targets add -fsanitize=fuzzer.
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize=vptr -fno-omit-frame-pointer
                      -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()
# The leak checker's suppressions for system libraries, linked into the program
# and the test programs of a sanitizer build, so that both exit as they would.
if(ORVESSA_SANITIZE)
  add_library(orv_lsan_suppressions OBJECT ${PROJECT_SOURCE_DIR}/platform/sanitizers/lsan_suppressions.cpp)
endif()
