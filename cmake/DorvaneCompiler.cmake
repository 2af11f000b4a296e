# Compiler settings shared by every target of the tree.

find_program(DORVANE_CCACHE ccache)
if(DORVANE_CCACHE)
  set(CMAKE_C_COMPILER_LAUNCHER "${DORVANE_CCACHE}")
  set(CMAKE_CXX_COMPILER_LAUNCHER "${DORVANE_CCACHE}")
endif()

add_compile_options(-Wall -Wextra)
if(DORVANE_WERROR)
  add_compile_options(-Werror)
endif()

# clang checks the lock annotations (GUARDED_BY, REQUIRES, ...) of Kiv.System.ThreadSafety.h;
# a member used without its lock fails the build.
if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  add_compile_options(-Wthread-safety -Werror=thread-safety)
endif()

# Stack-trace texts resolve our own symbols through dladdr.
add_link_options(-rdynamic)

# Every test executable links the static libraries whole, so uncompressed debug information
# makes a sanitizer tree tens of gigabytes; compressed, it stays readable by gdb and addr2line.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" OR CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  add_compile_options($<$<CONFIG:Debug,RelWithDebInfo>:-gz>)
  add_link_options($<$<CONFIG:Debug,RelWithDebInfo>:-gz>)
endif()

# The sanitizers' static data holds millions of pointers; packed relative relocations store
# them in a fraction of the space (about a quarter less per sanitized test executable).
include(CheckLinkerFlag)
check_linker_flag(CXX "-Wl,-z,pack-relative-relocs" DORVANE_HAVE_PACKED_RELOCS)
if(DORVANE_HAVE_PACKED_RELOCS)
  add_link_options(-Wl,-z,pack-relative-relocs)
endif()

if(DORVANE_SANITIZE STREQUAL "address")
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
  add_compile_definitions(DORVANE_ASAN=1)
elseif(DORVANE_SANITIZE STREQUAL "thread")
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
  add_compile_definitions(DORVANE_TSAN=1)
elseif(NOT DORVANE_SANITIZE STREQUAL "")
  message(FATAL_ERROR "DORVANE_SANITIZE must be empty, address or thread")
endif()

# Adds a GoogleTest executable for one library, discovered by CTest and run headless:
#   dorvane_add_test_suite(<target> [WIDGETS | GUI] <sources>...)
# WIDGETS gives the suite a QApplication on the offscreen platform instead of a
# QCoreApplication, GUI a QGuiApplication (QtGui without widgets).
function(dorvane_add_test_suite target)
  cmake_parse_arguments(ARG "WIDGETS;GUI" "" "" ${ARGN})
  add_executable(${target} ${ARG_UNPARSED_ARGUMENTS})
  if(ARG_WIDGETS)
    target_link_libraries(${target} PRIVATE dorvane_test_main_gui)
  elseif(ARG_GUI)
    target_link_libraries(${target} PRIVATE dorvane_test_main_qtgui)
  else()
    target_link_libraries(${target} PRIVATE dorvane_test_main)
  endif()
  gtest_discover_tests(${target}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen" TIMEOUT 300)
endfunction()
