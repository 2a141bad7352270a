# Writes a Ninja file that compiles, with clang and -fsyntax-only, every
# translation unit of a build's compile database (compile_commands.json)
# that the fuzz build compiles too: everything but tests/, bench/ and what
# the build generates. Each
# command is the build's own (include folders, definitions, language level,
# warnings) with the compiler replaced; nothing is generated but a stamp and
# the dependency list, so a second run checks only what changed.
#
#   cmake -DBUILD_DIR=<build folder> -DOUT_DIR=<folder for build.ninja>
#         [-DSOURCE_DIR=<source folder>] -P scripts/clang-check.cmake
cmake_minimum_required(VERSION 3.19) # string(JSON)

foreach(var BUILD_DIR OUT_DIR)
    if(NOT DEFINED ${var})
        message(FATAL_ERROR "clang-check: ${var} is not set")
    endif()
endforeach()
if(NOT DEFINED SOURCE_DIR)
    get_filename_component(SOURCE_DIR "${CMAKE_CURRENT_LIST_DIR}/.." ABSOLUTE)
endif()
get_filename_component(SOURCE_DIR "${SOURCE_DIR}" REALPATH)

set(db "${BUILD_DIR}/compile_commands.json")
if(NOT EXISTS "${db}")
    message(FATAL_ERROR "clang-check: ${db} is missing (configure the build first)")
endif()
file(READ "${db}" json)
string(JSON count LENGTH "${json}")

# Flags that only gcc knows: clang stops on them.
set(gcc_only -fno-gnu-unique)

set(ninja "# Written by scripts/clang-check.cmake from ${db}\n")
string(APPEND ninja "rule check\n")
string(APPEND ninja "  command = $cmd -fsyntax-only -MD -MF $out.d -MT $out && : > $out\n")
string(APPEND ninja "  description = clang $in\n")
string(APPEND ninja "  depfile = $out.d\n  deps = gcc\n\n")

set(checked 0)
set(seen "")
math(EXPR last "${count} - 1")
foreach(i RANGE ${last})
    string(JSON file GET "${json}" ${i} file)
    string(JSON dir GET "${json}" ${i} directory)
    if(NOT IS_ABSOLUTE "${file}")
        set(file "${dir}/${file}")
    endif()
    # The test and benchmark programs are not part of the fuzz build; what
    # the build generates (Qt's meta-object code) is not ours.
    file(RELATIVE_PATH rel "${SOURCE_DIR}" "${file}")
    file(RELATIVE_PATH in_build "${BUILD_DIR}" "${file}")
    if(rel MATCHES "^(tests|bench)/" OR NOT in_build MATCHES "^\\.\\./")
        continue()
    endif()
    string(JSON cmd ERROR_VARIABLE no_command GET "${json}" ${i} command)
    if(no_command)
        message(FATAL_ERROR "clang-check: entry ${i} of ${db} has no \"command\"")
    endif()
    # The same file may be compiled for several targets: once is enough.
    if(file IN_LIST seen)
        continue()
    endif()
    list(APPEND seen "${file}")

    # The build's compiler becomes clang of the same language; the object
    # file goes (nothing is written); gcc's own flags go.
    if(file MATCHES "\\.c$")
        set(clang clang)
    else()
        set(clang clang++)
    endif()
    # (REGEX REPLACE would anchor ^ at every match, hence FIND.)
    string(FIND "${cmd}" " " space)
    string(SUBSTRING "${cmd}" ${space} -1 cmd)
    set(cmd "${clang}${cmd}")
    string(REGEX REPLACE " -o [^ ]+" "" cmd "${cmd}")
    foreach(flag ${gcc_only})
        string(REPLACE " ${flag} " " " cmd "${cmd}")
    endforeach()
    set(cmd "cd ${dir} && ${cmd}")
    string(REPLACE "$" "$$" cmd "${cmd}")
    string(REPLACE ":" "$:" file_escaped "${file}")
    string(REPLACE " " "$ " file_escaped "${file_escaped}")
    string(MD5 stamp "${file}")
    string(APPEND ninja "build ${stamp}.ok: check ${file_escaped}\n  cmd = ${cmd}\n")
    math(EXPR checked "${checked} + 1")
endforeach()

if(checked EQUAL 0)
    message(FATAL_ERROR "clang-check: no source of ${SOURCE_DIR} in ${db}")
endif()
file(MAKE_DIRECTORY "${OUT_DIR}")
file(WRITE "${OUT_DIR}/build.ninja.new" "${ninja}")
file(COPY_FILE "${OUT_DIR}/build.ninja.new" "${OUT_DIR}/build.ninja" ONLY_IF_DIFFERENT)
file(REMOVE "${OUT_DIR}/build.ninja.new")
message(STATUS "clang-check: ${checked} files")
