# Third-party libraries, reached only through src/platform/.
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
find_package(ZLIB REQUIRED)
find_package(CURL REQUIRED)
find_package(nlohmann_json 3 REQUIRED)
# poppler's core and its text device (the private headers of libpoppler-private-dev).
pkg_check_modules(POPPLER REQUIRED IMPORTED_TARGET poppler)

# chmlib, linked only into the help-file unpacker program, never into the library.
find_path(CHM_INCLUDE_DIR chm_lib.h REQUIRED)
find_library(CHM_LIBRARY NAMES chm REQUIRED)

# date/tz.h over the system tz database.
find_package(date REQUIRED)

# libbacktrace as shipped with GCC; clang finds it through gcc's library folder.
execute_process(COMMAND gcc -print-file-name=libbacktrace.a OUTPUT_VARIABLE BACKTRACE_LIB OUTPUT_STRIP_TRAILING_WHITESPACE)
execute_process(COMMAND gcc -print-file-name=include OUTPUT_VARIABLE GCC_INCLUDE OUTPUT_STRIP_TRAILING_WHITESPACE)
if(NOT EXISTS "${BACKTRACE_LIB}")
  message(FATAL_ERROR "libbacktrace.a not found next to gcc")
endif()
add_library(backtrace_gcc STATIC IMPORTED)
set_target_properties(backtrace_gcc PROPERTIES IMPORTED_LOCATION "${BACKTRACE_LIB}")
# Only backtrace.h is wanted from gcc's private include folder: copy it aside.
file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/backtrace-include)
file(COPY ${GCC_INCLUDE}/backtrace.h ${GCC_INCLUDE}/backtrace-supported.h DESTINATION ${CMAKE_BINARY_DIR}/backtrace-include)
target_include_directories(backtrace_gcc INTERFACE ${CMAKE_BINARY_DIR}/backtrace-include)
