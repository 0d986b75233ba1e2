# Unity builds: the .cpp files of one target are compiled a few at a time, each batch as one
# translation unit that includes them, so that the heavy library headers (Asio, Beast, nlohmann
# JSON, GoogleTest) are parsed and their templates instantiated once per batch instead of once per
# file. This is most of the build's time.
#
# The batch files include their members by paths relative to an include root (src/ or tests/),
# never by the checkout's absolute path: ccache is handed paths relative to the checkout, so two
# checkouts of the same tree still share every object.
option(QUOLIX_UNITY "Compile each target's sources in batches (unity builds)" ON)
set(QUOLIX_UNITY_BATCH 8 CACHE STRING "Source files per unity batch")

# quolix_unity(target root): batches the target's own .cpp files below `root`, which must be one
# of the target's include directories. The batches are made when the folder's CMakeLists.txt has
# been read to its end, so that a file given definitions or options of its own there (which a batch
# could not keep to that file) is seen and still compiled alone.
#
# Every file of a batch shares one translation unit with the others: names a file keeps to itself
# (in an unnamed namespace, a using-declaration) must differ from those of every other file of the
# same target. scripts/unity-check compiles each target as one batch to show any that do not.
function(quolix_unity target root)
  if(QUOLIX_UNITY)
    # A deferred call reads its arguments' variables when it runs: they are written in here now.
    cmake_language(EVAL CODE "cmake_language(DEFER CALL quolix_unity_batches [[${target}]] [[${root}]])")
  endif()
endfunction()

function(quolix_unity_batches target root)
  set(batch ${QUOLIX_UNITY_BATCH})
  get_target_property(sources ${target} SOURCES)
  set(members "")
  foreach(source IN LISTS sources)
    get_filename_component(path "${source}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_SOURCE_DIR}")
    cmake_path(IS_PREFIX root "${path}" NORMALIZE below)
    if(NOT below OR NOT path MATCHES "\\.cpp$")
      continue()
    endif()
    set(own "")
    foreach(property COMPILE_DEFINITIONS COMPILE_OPTIONS COMPILE_FLAGS INCLUDE_DIRECTORIES SKIP_UNITY_BUILD_INCLUSION)
      get_source_file_property(value "${path}" ${property})
      if(value)
        set(own TRUE)
      endif()
    endforeach()
    if(NOT own)
      list(APPEND members "${path}")
    endif()
  endforeach()
  list(LENGTH members count)
  if(count LESS 2)
    return()
  endif()
  list(SORT members)
  set(index 0)
  set(filled 0)
  set(content "")
  foreach(path IN LISTS members)
    file(RELATIVE_PATH relative "${root}" "${path}")
    string(APPEND content "#include \"${relative}\"\n")
    math(EXPR filled "${filled} + 1")
    if(filled EQUAL batch)
      file(CONFIGURE OUTPUT "${CMAKE_CURRENT_BINARY_DIR}/unity/${target}_${index}.cpp"
           CONTENT "${content}" @ONLY)
      target_sources(${target} PRIVATE "${CMAKE_CURRENT_BINARY_DIR}/unity/${target}_${index}.cpp")
      math(EXPR index "${index} + 1")
      set(filled 0)
      set(content "")
    endif()
  endforeach()
  if(filled GREATER 0)
    file(CONFIGURE OUTPUT "${CMAKE_CURRENT_BINARY_DIR}/unity/${target}_${index}.cpp"
         CONTENT "${content}" @ONLY)
    target_sources(${target} PRIVATE "${CMAKE_CURRENT_BINARY_DIR}/unity/${target}_${index}.cpp")
  endif()
  set_source_files_properties(${members} TARGET_DIRECTORY ${target} PROPERTIES HEADER_FILE_ONLY ON)
endfunction()
