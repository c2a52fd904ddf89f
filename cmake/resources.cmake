# Resource images: a .rc script compiled by windres (binutils-mingw-w64) and
# linked by the mingw ld into a PE file that holds nothing but resources.
#
# orvessa_add_resource_image(<target> RC <file.rc> OUTPUT <file>
#     [ARCH x86_64|i686] [INCLUDE_DIRS dir...] [DEFINES NAME=VALUE...] [DEPENDS file-or-target...])
# The script's file names are found in its own folder, then in INCLUDE_DIRS.
find_program(ORVESSA_WINDRES_X86_64 x86_64-w64-mingw32-windres REQUIRED)
find_program(ORVESSA_LD_X86_64 x86_64-w64-mingw32-ld REQUIRED)
# The 32-bit pair builds the test fixtures of 32-bit resource libraries.
find_program(ORVESSA_WINDRES_I686 i686-w64-mingw32-windres REQUIRED)
find_program(ORVESSA_LD_I686 i686-w64-mingw32-ld REQUIRED)
find_program(ORVESSA_CPP cpp REQUIRED)

function(orvessa_add_resource_image target)
  cmake_parse_arguments(R "" "RC;OUTPUT;ARCH" "INCLUDE_DIRS;DEFINES;DEPENDS" ${ARGN})
  if(NOT R_ARCH)
    set(R_ARCH x86_64)
  endif()
  if(R_ARCH STREQUAL "x86_64")
    set(windres ${ORVESSA_WINDRES_X86_64})
    set(ld ${ORVESSA_LD_X86_64})
  else()
    set(windres ${ORVESSA_WINDRES_I686})
    set(ld ${ORVESSA_LD_I686})
  endif()
  get_filename_component(rc ${R_RC} ABSOLUTE)
  get_filename_component(rc_dir ${rc} DIRECTORY)
  set(includes --include-dir=${rc_dir})
  foreach(d IN LISTS R_INCLUDE_DIRS)
    list(APPEND includes --include-dir=${d})
  endforeach()
  set(defines)
  foreach(d IN LISTS R_DEFINES)
    list(APPEND defines --preprocessor-arg=-D${d})
  endforeach()
  set(obj ${CMAKE_CURRENT_BINARY_DIR}/${target}.res.o)
  get_filename_component(out_dir ${R_OUTPUT} DIRECTORY)
  add_custom_command(
    OUTPUT ${R_OUTPUT}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${out_dir}
    COMMAND ${windres} --preprocessor=${ORVESSA_CPP} --preprocessor-arg=-DRC_INVOKED
            ${defines} ${includes} -c 65001 ${rc} -O coff -o ${obj}
    COMMAND ${ld} --dll -e 0 -s --subsystem windows -o ${R_OUTPUT} ${obj}
    DEPENDS ${rc} ${R_DEPENDS}
    WORKING_DIRECTORY ${rc_dir}
    COMMENT "Resource image ${target}"
    VERBATIM)
  add_custom_target(${target} DEPENDS ${R_OUTPUT})
endfunction()

# orvessa_embed_file(<out.cpp> <file> <symbol>): a source, written at build time,
# that defines   extern "C" const unsigned char* <symbol>(std::size_t* size)
# returning the file's bytes, assembled in with .incbin. The source carries the
# file's hash, so that ccache never reuses an object made from older bytes.
function(orvessa_embed_file out file symbol)
  set(script ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/embed_file.cmake)
  add_custom_command(
    OUTPUT ${out}
    COMMAND ${CMAKE_COMMAND} -DFILE=${file} -DOUT=${out} -DSYMBOL=${symbol} -P ${script}
    DEPENDS ${file} ${script}
    COMMENT "Embedding ${file}"
    VERBATIM)
endfunction()

# orvessa_add_own_resource(ID <id> TYPE <type> FILE <path> [DEPENDS <target-or-file>...])
# Adds a resource to the program's own resources (the built-in scene 107, for
# instance). May be called from any folder, before or after resources/.
if(NOT TARGET orv_own_resource_list)
  add_custom_target(orv_own_resource_list)
endif()
function(orvessa_add_own_resource)
  cmake_parse_arguments(A "" "ID;TYPE;FILE" "DEPENDS" ${ARGN})
  if(NOT A_ID OR NOT A_TYPE OR NOT A_FILE)
    message(FATAL_ERROR "orvessa_add_own_resource needs ID, TYPE and FILE")
  endif()
  get_filename_component(f ${A_FILE} ABSOLUTE)
  set_property(TARGET orv_own_resource_list APPEND PROPERTY ORVESSA_RESOURCE_LINES "${A_ID} ${A_TYPE} \"${f}\"")
  set_property(TARGET orv_own_resource_list APPEND PROPERTY ORVESSA_RESOURCE_DEPENDS ${A_DEPENDS})
  set_property(TARGET orv_own_resource_list APPEND PROPERTY ORVESSA_RESOURCE_FILES ${f})
endfunction()
