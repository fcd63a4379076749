# Compiles a target's sources several to a compilation ("unity" batches).
# The JSON library's and fmt's templates, which nearly every file
# instantiates, are then compiled once per batch instead of once per file.
#
# The batch files include their sources by paths relative to `BASE` (a
# folder on the include path), so two checkouts in different folders make
# the same batch files and share the compiler cache. Names in a source's
# anonymous namespace must differ from the other sources' of its batch,
# except the logger `kLog`, which nearly every module defines: each source
# sees its own under a name of its own.
#
# qzn_unity_sources(target BASE folder [BATCH n] SOURCES files...)
function(qzn_unity_sources target)
  cmake_parse_arguments(U "" "BASE;BATCH" "SOURCES" ${ARGN})
  if(NOT U_BATCH)
    set(U_BATCH 8)
  endif()
  set(batch_files)
  set(text "")
  set(in_batch 0)
  set(index 0)
  set(batch 0)
  foreach(src ${U_SOURCES})
    # A source compiled with options of its own stays a compilation of its own.
    get_source_file_property(own_options ${src} COMPILE_OPTIONS)
    if(own_options)
      continue()
    endif()
    file(RELATIVE_PATH rel ${U_BASE} ${src})
    string(APPEND text "#define kLog kLog_${index}\n#include \"${rel}\"\n#undef kLog\n")
    set_source_files_properties(${src} PROPERTIES HEADER_FILE_ONLY ON)
    math(EXPR index "${index} + 1")
    math(EXPR in_batch "${in_batch} + 1")
    if(in_batch EQUAL U_BATCH)
      set(file ${CMAKE_CURRENT_BINARY_DIR}/unity/${target}_${batch}.cpp)
      file(CONFIGURE OUTPUT ${file} CONTENT "// Generated: one compilation of ${target}'s sources.\n${text}" @ONLY)
      list(APPEND batch_files ${file})
      set(text "")
      set(in_batch 0)
      math(EXPR batch "${batch} + 1")
    endif()
  endforeach()
  if(in_batch GREATER 0)
    set(file ${CMAKE_CURRENT_BINARY_DIR}/unity/${target}_${batch}.cpp)
    file(CONFIGURE OUTPUT ${file} CONTENT "// Generated: one compilation of ${target}'s sources.\n${text}" @ONLY)
    list(APPEND batch_files ${file})
  endif()
  target_sources(${target} PRIVATE ${batch_files})
  target_include_directories(${target} PRIVATE ${U_BASE})
endfunction()
