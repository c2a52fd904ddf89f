# orvessa_registering_library(<name> SOURCES ... LIBS ...)
# A library whose files register stored classes through static registrars. The
# objects live in <name>_objects; <name> links them whole, so registrars that
# nothing else references are never dropped. Link against <name> everywhere.
function(orvessa_registering_library name)
  cmake_parse_arguments(L "" "" "SOURCES;LIBS" ${ARGN})
  add_library(${name}_objects STATIC ${L_SOURCES})
  target_include_directories(${name}_objects PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name}_objects PUBLIC ${L_LIBS})
  add_library(${name} INTERFACE)
  target_link_libraries(${name} INTERFACE "$<LINK_LIBRARY:WHOLE_ARCHIVE,${name}_objects>")
endfunction()
