include_guard(GLOBAL)

# Since every CMakeLists.txt names its sources, a new source that no list names would be left out
# of the build without a word (a test file: its tests would never run). pellomarch_check_sources()
# writes down every source that the targets build; the test build.every_source_is_built compares it
# with the C++ files of the folders given.

function(pellomarch_collect_sources dir out)
  set(found "")
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(target IN LISTS targets)
    get_target_property(source_dir ${target} SOURCE_DIR)
    foreach(property SOURCES INTERFACE_SOURCES)
      get_target_property(sources ${target} ${property})
      foreach(source IN LISTS sources)
        if(source AND NOT source MATCHES "\\$<")
          get_filename_component(source ${source} ABSOLUTE BASE_DIR ${source_dir})
          list(APPEND found ${source})
        endif()
      endforeach()
    endforeach()
  endforeach()
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(subdir IN LISTS subdirs)
    pellomarch_collect_sources(${subdir} sub)
    list(APPEND found ${sub})
  endforeach()
  set(${out} ${found} PARENT_SCOPE)
endfunction()

# pellomarch_check_sources(<folder>...): call last, after every target is made.
function(pellomarch_check_sources)
  pellomarch_collect_sources(${CMAKE_SOURCE_DIR} built)
  list(REMOVE_DUPLICATES built)
  list(SORT built)
  list(JOIN built "\n" text)
  set(list_file ${CMAKE_BINARY_DIR}/built-sources.txt)
  file(CONFIGURE OUTPUT ${list_file} CONTENT "${text}\n")
  set(folders "")
  foreach(folder IN LISTS ARGN)
    list(APPEND folders ${CMAKE_SOURCE_DIR}/${folder})
  endforeach()
  list(JOIN folders "|" folders)
  add_test(NAME build.every_source_is_built
           COMMAND ${CMAKE_COMMAND} -DLIST=${list_file} "-DFOLDERS=${folders}"
                   -P ${CMAKE_SOURCE_DIR}/cmake/SourceCheckRun.cmake)
endfunction()
