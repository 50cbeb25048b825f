# The compiler cache, the linker and precompiled toolkit headers; each is used when it is there.

# ccache, shared between clones of the tree: paths under the source root are hashed relative to it, the
# build folder is left out of the hash, and the objects name their files relative to the root (debug
# information and sanitizer reports then give paths from the source root). The settings travel with
# every compile, so a plain cmake build, scripts/build and scripts/test get them alike, whatever the
# machine's own ccache configuration says. The sloppiness is what ccache needs to cache compiles that
# use a precompiled header; the inode cache keeps the hashes of files between compiles, so that a
# precompiled header (hundreds of MB) is hashed once rather than by every compile that uses it.
find_program(CCACHE_PROGRAM ccache)
if(CCACHE_PROGRAM)
    find_program(KALVO_ENV_PROGRAM env)
    if(KALVO_ENV_PROGRAM)
        set(env_command ${KALVO_ENV_PROGRAM})
    else()
        set(env_command ${CMAKE_COMMAND} -E env)
    endif()
    set(launcher ${env_command} CCACHE_BASEDIR=${CMAKE_SOURCE_DIR} CCACHE_NOHASHDIR=true
                 CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime
                 CCACHE_INODECACHE=true
                 ${CCACHE_PROGRAM})
    set(CMAKE_C_COMPILER_LAUNCHER ${launcher})
    set(CMAKE_CXX_COMPILER_LAUNCHER ${launcher})
endif()
add_compile_options(-ffile-prefix-map=${CMAKE_SOURCE_DIR}=.)

# mold links the test, benchmark and program executables several times faster than the default linker.
find_program(KALVO_MOLD_PROGRAM mold)
if(KALVO_MOLD_PROGRAM)
    include(CheckLinkerFlag)
    check_linker_flag(CXX -fuse-ld=mold KALVO_LINKER_MOLD)
    if(KALVO_LINKER_MOLD)
        add_link_options(-fuse-ld=mold)
    endif()
endif()

# Off by default: measured on a loaded eight-core machine, the GUI tests compiled slower with them
# (2,623 s of compiler time without, 3,745 s with), and each precompiled header is about 240 MB.
option(KALVO_PCH "Precompile the toolkit's headers for the GUI libraries and their tests" OFF)

# kalvo_toolkit_headers(<target> [TESTS])
# Precompiles the toolkit's and the standard library's headers for <target> (with TESTS, GoogleTest's
# too), when <target> exists and compiles sources. No project header belongs here: a change to one
# rebuilds only what includes it. -DCMAKE_DISABLE_PRECOMPILE_HEADERS=ON builds without them, which
# shows an include a file forgot.
function(kalvo_toolkit_headers target)
    cmake_parse_arguments(ARG "TESTS" "" "" ${ARGN})
    if(NOT KALVO_PCH OR NOT TARGET ${target})
        return()
    endif()
    get_target_property(type ${target} TYPE)
    if(NOT type MATCHES "^(STATIC_LIBRARY|SHARED_LIBRARY|EXECUTABLE)$")
        return()
    endif()
    set(headers
        <algorithm> <cmath> <cstdint> <cstring> <filesystem> <fstream> <functional> <map> <memory>
        <sstream> <string> <vector>
        <wx/wx.h> <wx/aui/aui.h> <wx/aui/auibook.h> <wx/dataobj.h> <wx/dcbuffer.h> <wx/dcgraph.h>
        <wx/docview.h> <wx/fileconf.h> <wx/graphics.h> <wx/popupwin.h> <wx/weakref.h> <wx/xrc/xmlres.h>)
    if(ARG_TESTS)
        list(APPEND headers <gtest/gtest.h> <wx/uiaction.h>)
    endif()
    target_precompile_headers(${target} PRIVATE ${headers})
endfunction()
