# libFuzzer targets, built when MORVIDAN_FUZZ is ON (clang++ only):
#
#   CXX=clang++ cmake -S . -B build-fuzz -DMORVIDAN_FUZZ=ON -DMORVIDAN_TESTS=OFF
#   cmake --build build-fuzz --target morvidan_fuzzers
#
# The project libraries are compiled with coverage for the fuzzer and the address and
# undefined-behaviour sanitizers; each fuzz/*_fuzz.cc listed below becomes one fuzzer, named after
# its file, running the checks of testsupport/*_checks.cc.
option(MORVIDAN_FUZZ "Build the libFuzzer targets (needs clang++)" OFF)

if(MORVIDAN_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "MORVIDAN_FUZZ needs clang++: configure with CXX=clang++")
  endif()

  set(morvidan_sanitizers address,undefined)
  set(morvidan_fuzz_common_flags -fno-sanitize-recover=all -fno-omit-frame-pointer)

  # The in-memory host and the checks the fuzzers run, built with the fuzzers' flags.
  add_library(morvidan_fuzz_fake STATIC ${testsupport_fuzz_sources})
  target_link_libraries(morvidan_fuzz_fake PUBLIC morvidan_app)

  foreach(library morvidan_platform morvidan_textfile morvidan_app morvidan_fuzz_fake)
    target_compile_options(${library} PRIVATE
      -fsanitize=fuzzer-no-link,${morvidan_sanitizers} ${morvidan_fuzz_common_flags})
    # Whatever links these libraries (the program, the tests) needs the sanitizer runtimes.
    target_link_options(${library} INTERFACE -fsanitize=${morvidan_sanitizers})
  endforeach()
  if(TARGET morvidan_testsupport)
    target_compile_options(morvidan_testsupport PRIVATE
      -fsanitize=fuzzer-no-link,${morvidan_sanitizers} ${morvidan_fuzz_common_flags})
  endif()

  set(morvidan_fuzz_sources
    fuzz/line_fuzz.cc
    fuzz/reader_fuzz.cc
    fuzz/run_fuzz.cc)
  add_custom_target(morvidan_fuzzers)
  foreach(source ${morvidan_fuzz_sources})
    get_filename_component(name ${source} NAME_WE)
    add_executable(${name} ${source})
    target_link_libraries(${name} PRIVATE morvidan_app morvidan_fuzz_fake)
    target_compile_options(${name} PRIVATE
      -fsanitize=fuzzer,${morvidan_sanitizers} ${morvidan_fuzz_common_flags})
    target_link_options(${name} PRIVATE -fsanitize=fuzzer,${morvidan_sanitizers})
    add_dependencies(morvidan_fuzzers ${name})
  endforeach()
endif()
