# Engines for other machines. A reader that folio-pack makes for another machine is a copy of
# that machine's engine, so the build for this machine also builds those engines: each in a
# build of its own, targets/<name>/, configured with cmake/toolchain-<name>.cmake, whenever
# the compiler that file names is installed (tools/deps.sh installs the ones Debian has). The
# engine is copied to engines/<name>/, where folio-pack looks for it beside itself, and
# installed in lib/folio/engines/<name>/, where an installed folio-pack looks.
#
# With FOLIO_TESTS the sub-build also builds the unit tests, and the test targets.<name>.unit
# runs them there under the target's emulator (ctest in the sub-build). For a target with
# E2E_SUITE, the end-to-end suite also runs against its engine under the emulator
# (tests/e2e/CMakeLists.txt), from FOLIO_TARGET_LIST: NAME=ENGINE=EMULATOR, one a target.
# A target whose compiler or emulator is missing is named in one line at configure time and
# in a skipped test, targets.<name>.
#
# Adding a target: cmake/toolchain-<name>.cmake (which sets CMAKE_CROSSCOMPILING_EMULATOR), a
# folio_target() line at the end of this file, and the target's row in tools/pack/targets.cc.
include(ExternalProject)

option(FOLIO_TARGETS "Build the engines for other machines whose tools are installed"
       ${PROJECT_IS_TOP_LEVEL})

# Every engine for another machine; `make package` builds it with the programs.
add_custom_target(folio_engines)
set(FOLIO_TARGET_LIST "")

if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64)$")
  set(FOLIO_NATIVE_TARGET linux-x86-64)
elseif(CMAKE_SYSTEM_PROCESSOR MATCHES "^(aarch64|arm64)$")
  set(FOLIO_NATIVE_TARGET linux-arm64)
else()
  set(FOLIO_NATIVE_TARGET "")
endif()

# folio_target(NAME COMPILER program EMULATOR program ENGINE file [E2E_SUITE]
#              [BUILD_NEEDS file...] [TEST_NEEDS file...] [RUNNER script])
# BUILD_NEEDS and TEST_NEEDS: files of the target's libraries that its build and its tests
# need, so that a machine with the compiler but not those libraries leaves the target out
# instead of failing the build. RUNNER: what the end-to-end tests start the target's
# programs with, in place of the emulator itself (a script that sets the emulator up first;
# `RUNNER --hold SECONDS` and `RUNNER --end` keep it set up through a test run, see below).
function(folio_target name)
  cmake_parse_arguments(PARSE_ARGV 1 T "E2E_SUITE" "COMPILER;EMULATOR;ENGINE;RUNNER"
                        "BUILD_NEEDS;TEST_NEEDS")
  if(name STREQUAL FOLIO_NATIVE_TARGET)
    return()
  endif()
  find_program(FOLIO_${name}_COMPILER ${T_COMPILER})
  find_program(FOLIO_${name}_EMULATOR ${T_EMULATOR})
  set(no_build "")
  set(no_test "")
  if(NOT FOLIO_${name}_COMPILER)
    list(APPEND no_build ${T_COMPILER})
  endif()
  foreach(file ${T_BUILD_NEEDS})
    if(NOT EXISTS ${file})
      list(APPEND no_build ${file})
    endif()
  endforeach()
  if(NOT FOLIO_${name}_EMULATOR)
    list(APPEND no_test ${T_EMULATOR})
  endif()
  foreach(file ${T_TEST_NEEDS})
    if(NOT EXISTS ${file})
      list(APPEND no_test ${file})
    endif()
  endforeach()
  set(tested ON)
  if(no_build OR no_test)
    set(missing ${no_build} ${no_test})
    list(JOIN missing ", " missing)
    if(no_build)
      set(what "not built or tested")
    else()
      set(what "built, not tested")
    endif()
    set(reason "folio: ${name} readers ${what}: no ${missing} (make build as root installs them)")
    message("${reason}")
    if(FOLIO_TESTS)
      add_test(NAME targets.${name} COMMAND ${CMAKE_COMMAND} -E echo "${reason}")
      set_tests_properties(targets.${name} PROPERTIES SKIP_REGULAR_EXPRESSION "readers")
    endif()
    if(no_build)
      return()
    endif()
    set(tested OFF)
  endif()
  if(NOT FOLIO_TESTS)
    set(tested OFF)
  endif()

  set(dir ${PROJECT_BINARY_DIR}/targets/${name})
  set(engine ${PROJECT_BINARY_DIR}/engines/${name}/${T_ENGINE})
  set(build_targets folio)
  if(tested)
    list(APPEND build_targets folio_unit_tests)
  endif()
  ExternalProject_Add(folio_target_${name}
    SOURCE_DIR ${PROJECT_SOURCE_DIR}
    BINARY_DIR ${dir}
    CMAKE_ARGS
      -DCMAKE_TOOLCHAIN_FILE=${PROJECT_SOURCE_DIR}/cmake/toolchain-${name}.cmake
      -DCMAKE_BUILD_TYPE=${CMAKE_BUILD_TYPE}
      -DFOLIO_BLOCKGEN=$<TARGET_FILE:folio-blockgen>
      -DFOLIO_TESTS=${tested}
      -DFOLIO_WERROR=${FOLIO_WERROR}
    BUILD_COMMAND ${CMAKE_COMMAND} --build ${dir} --target ${build_targets}
    BUILD_ALWAYS ON
    INSTALL_COMMAND ${CMAKE_COMMAND} -E copy ${dir}/${T_ENGINE} ${engine}
    BUILD_BYPRODUCTS ${engine}
    DEPENDS folio-blockgen)
  add_dependencies(folio_engines folio_target_${name})
  install(PROGRAMS ${engine} DESTINATION lib/folio/engines/${name})

  # Each case runs once more, twice at most, when it fails: wine now and then fails to
  # start a program while its server comes up or goes down (seen once in some hundred
  # runs, with no output at all), and a fault of the code fails every time.
  if(tested)
    add_test(NAME targets.${name}.unit
             COMMAND ${CMAKE_CTEST_COMMAND} --test-dir ${dir} --output-on-failure
                     --no-tests=error -j 4 --repeat until-pass:3)
    set_tests_properties(targets.${name}.unit PROPERTIES PROCESSORS 4 RESOURCE_LOCK ${T_EMULATOR}
                         FIXTURES_REQUIRED emulator_${name})
  endif()
  # A runner sets its emulator up once for the whole test run (`RUNNER --hold SECONDS`) and
  # ends it after the last test (`RUNNER --end`): the first start of an emulator (wine
  # making its prefix) then falls in no test's time. The tests of the target, the unit
  # tests and those of tests/e2e/CMakeLists.txt, need the fixture emulator_NAME.
  if(tested AND T_RUNNER)
    add_test(NAME targets.${name}.emulator-start COMMAND ${T_RUNNER} --hold 900)
    add_test(NAME targets.${name}.emulator-end COMMAND ${T_RUNNER} --end)
    set_tests_properties(targets.${name}.emulator-start PROPERTIES
                         FIXTURES_SETUP emulator_${name} RESOURCE_LOCK ${T_EMULATOR})
    set_tests_properties(targets.${name}.emulator-end PROPERTIES
                         FIXTURES_CLEANUP emulator_${name} RESOURCE_LOCK ${T_EMULATOR})
  endif()
  if(tested AND T_E2E_SUITE)
    set(runner ${FOLIO_${name}_EMULATOR})
    if(T_RUNNER)
      set(runner ${T_RUNNER})
    endif()
    set(FOLIO_TARGET_LIST ${FOLIO_TARGET_LIST} "${name}=${engine}=${runner}" PARENT_SCOPE)
  endif()
endfunction()

if(FOLIO_TARGETS AND NOT FOLIO_SANITIZE AND NOT FOLIO_FUZZ)
  set(arm64 /usr/lib/aarch64-linux-gnu)
  folio_target(linux-arm64 COMPILER aarch64-linux-gnu-g++ EMULATOR qemu-aarch64 ENGINE folio
               E2E_SUITE
               BUILD_NEEDS ${arm64}/libtinfo.a ${arm64}/pkgconfig/libcmark-gfm.pc
               TEST_NEEDS ${arm64}/libstdc++.so.6 ${arm64}/libgtest.a ${arm64}/pkgconfig/vterm.pc)
  # Windows programs run under wine in the wine prefix of the Windows build, which its unit
  # tests share (tools/wine-run.sh sets it up without a display). Its end-to-end tests are
  # the ones tests/e2e/CMakeLists.txt names for it.
  set(wine_prefix ${PROJECT_BINARY_DIR}/targets/windows-x86-64/wine-prefix)
  file(CONFIGURE OUTPUT ${PROJECT_BINARY_DIR}/wine-run CONTENT
       "#!/bin/sh\nexec '${PROJECT_SOURCE_DIR}/tools/wine-run.sh' '${wine_prefix}' \"$@\"\n")
  file(CHMOD ${PROJECT_BINARY_DIR}/wine-run PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE
       GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
  folio_target(windows-x86-64 COMPILER x86_64-w64-mingw32-g++-posix EMULATOR wine
               ENGINE folio.exe E2E_SUITE RUNNER ${PROJECT_BINARY_DIR}/wine-run)
endif()

# What lintian is told (docs/lintian-overrides), without the lines about the engines for
# other machines when none was built: lintian warns of an override that matches nothing.
file(READ ${PROJECT_SOURCE_DIR}/docs/lintian-overrides overrides)
get_property(engines TARGET folio_engines PROPERTY MANUALLY_ADDED_DEPENDENCIES)
if(NOT engines)
  string(REGEX REPLACE "[^\n]*usr/lib/folio/engines/[^\n]*\n" "" overrides "${overrides}")
endif()
file(WRITE ${PROJECT_BINARY_DIR}/lintian-overrides "${overrides}")
