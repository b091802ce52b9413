# The test suites of the 32-bit Windows cross build, run under Wine (the toolchain's
# CMAKE_CROSSCOMPILING_EMULATOR).  GoogleTest is built from the googletest package's sources.
# A test source takes part unless it, or a header of tests/ that it includes, calls an outside
# tool or library (libtiff, Leptonica, jbig2dec, ImageMagick, cjpeg, mrchost through a shell):
# those stay Linux-only, found by what they include and call, so a new test needs no list.
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
add_subdirectory(/usr/src/googletest ${CMAKE_CURRENT_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)

set(tests_dir ${PROJECT_SOURCE_DIR}/tests)
set(outside_regex
    "#include [<\"](tiffio\\.h|tiff\\.h|png\\.h|leptonica/|jbig2\\.h|sys/wait\\.h)|popen\\(|system\\(")
# The tools' headers take part in the search, as the tests include them (tools/memtiff).
file(GLOB_RECURSE test_files CONFIGURE_DEPENDS ${tests_dir}/*.cpp ${tests_dir}/*.h
     ${PROJECT_SOURCE_DIR}/tools/*.h)
list(FILTER test_files EXCLUDE REGEX "/tests/(fuzz|consumer|windows)/")
set(linux_only "")
foreach(f ${test_files})
  file(STRINGS ${f} hit REGEX "${outside_regex}" LIMIT_COUNT 1)
  if(hit)
    list(APPEND linux_only ${f})
  endif()
endforeach()
# A source and its header of the same name (support/tifftools.cpp and .h) go together: adds to
# the list the test files named as one of its files with the extension from replaced by to.
function(mrc_add_twins list_var from to)
  set(out ${${list_var}})
  foreach(f ${${list_var}})
    string(REGEX REPLACE "\\${from}$" "${to}" twin ${f})
    if(NOT twin STREQUAL f AND twin IN_LIST test_files AND NOT twin IN_LIST out)
      list(APPEND out ${twin})
    endif()
  endforeach()
  set(${list_var} ${out} PARENT_SCOPE)
endfunction()
# The header of a Linux-only source is Linux-only with it; then whatever includes a Linux-only
# header, until nothing more is found; then the sources of those headers.
mrc_add_twins(linux_only .cpp .h)
set(grew TRUE)
while(grew)
  set(grew FALSE)
  set(names "")
  foreach(f ${linux_only})
    if(f MATCHES "\\.h$")
      file(RELATIVE_PATH rel ${PROJECT_SOURCE_DIR} ${f})
      get_filename_component(base ${f} NAME)
      list(APPEND names "\"${rel}\"" "\"${base}\"")
    endif()
  endforeach()
  foreach(f ${test_files})
    if(f IN_LIST linux_only OR NOT names)
      continue()
    endif()
    file(STRINGS ${f} includes REGEX "#include \"")
    foreach(name ${names})
      string(FIND "${includes}" "${name}" at)
      if(at GREATER -1)
        list(APPEND linux_only ${f})
        set(grew TRUE)
        break()
      endif()
    endforeach()
  endforeach()
endwhile()
mrc_add_twins(linux_only .h .cpp)

file(GLOB support_sources CONFIGURE_DEPENDS ${tests_dir}/support/*.cpp)
list(REMOVE_ITEM support_sources ${linux_only})
add_library(mrc_test_support STATIC ${support_sources})
target_link_libraries(mrc_test_support PUBLIC mrc_reader GTest::gtest)
target_compile_definitions(mrc_test_support PRIVATE MRC_BINARY_DIR="${PROJECT_BINARY_DIR}")

set(MRC_WINDOWS_SUITES "")
foreach(folder platform imagelib codecs jbig2 doclayer reader)
  file(GLOB_RECURSE test_sources CONFIGURE_DEPENDS ${tests_dir}/${folder}/*.cpp)
  list(REMOVE_ITEM test_sources ${linux_only})
  if(NOT test_sources)
    continue()
  endif()
  set(target mrc_tests_${folder})
  add_executable(${target} ${test_sources})
  target_link_libraries(${target} PRIVATE mrc_test_support mrc_reader GTest::gtest_main
                        docwriter_lib faxenc_lib ldenc_lib tokenenc_lib waveenc_lib jb2enc_lib)
  target_compile_definitions(${target} PRIVATE
    MRC_BINARY_DIR="${PROJECT_BINARY_DIR}" MRC_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
  target_link_options(${target} PRIVATE -static)
  list(APPEND MRC_WINDOWS_SUITES ${target})
endforeach()

# The host test loads mrcreader.dll by its path, as a host does.
add_executable(mrc_tests_host ${tests_dir}/host/host_test.cpp)
target_link_libraries(mrc_tests_host PRIVATE GTest::gtest_main)
target_compile_definitions(mrc_tests_host PRIVATE MRC_LIBRARY_PATH="$<TARGET_FILE:mrcreader>")
target_link_options(mrc_tests_host PRIVATE -static)
add_dependencies(mrc_tests_host mrcreader)
list(APPEND MRC_WINDOWS_SUITES mrc_tests_host)

# Readers on many threads at once through the DLL, the documents made in-process.
find_package(JPEG REQUIRED)
find_package(Threads REQUIRED)
add_library(mrc_host_documents STATIC ${tests_dir}/host/host_documents.cpp
            ${tests_dir}/host/mutations.cpp)
target_include_directories(mrc_host_documents PUBLIC ${PROJECT_SOURCE_DIR}
                           ${PROJECT_SOURCE_DIR}/include)
target_link_libraries(mrc_host_documents PUBLIC docwriter_lib jb2enc_lib faxenc_lib jpegenc_lib)
add_executable(mrc_tests_threads ${tests_dir}/host/threaded_test.cpp)
target_link_libraries(mrc_tests_threads PRIVATE mrc_host_documents GTest::gtest_main
                      Threads::Threads)
target_compile_definitions(mrc_tests_threads PRIVATE
  MRC_LIBRARY_PATH="$<TARGET_FILE:mrcreader>" MRC_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
target_link_options(mrc_tests_threads PRIVATE -static)
add_dependencies(mrc_tests_threads mrcreader)
list(APPEND MRC_WINDOWS_SUITES mrc_tests_threads)

string(REPLACE ";" "\n" linux_only_list "${linux_only}")
file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/linux_only_tests.txt "${linux_only_list}\n")

# Each suite is one test, run by ctest under Wine.
foreach(suite ${MRC_WINDOWS_SUITES})
  add_test(NAME ${suite} COMMAND ${suite})
  set_tests_properties(${suite} PROPERTIES TIMEOUT 600)
endforeach()
