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
# The project's headers that read the X11 headers, directly or through one
# another (by file name), found once per configuration.
function(qzn_x11_headers out)
  get_property(known GLOBAL PROPERTY QZN_X11_HEADERS SET)
  if(NOT known)
    file(GLOB_RECURSE headers ${CMAKE_SOURCE_DIR}/src/*.hpp ${CMAKE_SOURCE_DIR}/tests/*.hpp)
    set(pulling "")
    set(pattern "<X11/")
    set(grew TRUE)
    while(grew)
      set(grew FALSE)
      foreach(header ${headers})
        get_filename_component(name ${header} NAME)
        if(name IN_LIST pulling)
          continue()
        endif()
        file(STRINGS ${header} hits REGEX "^#include (${pattern})")
        if(hits)
          list(APPEND pulling ${name})
          string(REPLACE "." "\\." escaped ${name})
          set(pattern "${pattern}|\"([^\"]*/)?${escaped}\"")
          set(grew TRUE)
        endif()
      endforeach()
    endwhile()
    set_property(GLOBAL PROPERTY QZN_X11_HEADERS "${pattern}")
  endif()
  get_property(pattern GLOBAL PROPERTY QZN_X11_HEADERS)
  set(${out} "${pattern}" PARENT_SCOPE)
endfunction()

function(qzn_unity_sources target)
  cmake_parse_arguments(U "" "BASE;BATCH" "SOURCES" ${ARGN})
  if(NOT U_BATCH)
    set(U_BATCH 8)
  endif()
  qzn_x11_headers(x11)
  set(batch_files)
  set(text "")
  set(in_batch 0)
  set(index 0)
  set(batch 0)
  foreach(src ${U_SOURCES})
    # A source compiled with options of its own stays a compilation of its
    # own, and so does one that reads the X11 headers, whose macros (None,
    # Status, Bool…) would rename what the sources after it declare.
    get_source_file_property(own_options ${src} COMPILE_OPTIONS)
    if(own_options)
      continue()
    endif()
    file(STRINGS ${src} x11_includes REGEX "^#include (${x11})")
    if(x11_includes)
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
  # A batch reads its sources as GCC reads headers: its warning about a class
  # holding a member of an anonymous-namespace type, meant for headers that
  # several files read, does not apply to them.
  if(batch_files AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    set_source_files_properties(${batch_files} PROPERTIES COMPILE_OPTIONS -Wno-subobject-linkage)
  endif()
  target_sources(${target} PRIVATE ${batch_files})
  target_include_directories(${target} PRIVATE ${U_BASE})
endfunction()
