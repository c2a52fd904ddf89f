# The Debian packages behind these are listed in packages.txt.
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)   # before glslang: its targets use Threads::Threads
find_package(GTest REQUIRED)
if(ORVESSA_BENCH)
  find_package(benchmark REQUIRED)
endif()
# HLSL effects: glslang (after Threads, which its targets use) and SPIRV-Cross's C API.
find_package(glslang CONFIG REQUIRED)
find_package(spirv_cross_c_shared CONFIG REQUIRED)
